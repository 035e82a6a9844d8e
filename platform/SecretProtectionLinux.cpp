#include "platform/SecretProtection.h"

#include "platform/DataFolder.h"
#include "platform/NoFollowFiles.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
// Version 1: AES-256-GCM under a random key kept in a file only the user can read.
const juce::uint8 SecretProtection::formatVersion = 1;

namespace
{
constexpr std::size_t keySize = 32;
constexpr std::size_t ivSize = 12;
constexpr std::size_t tagSize = 16;
constexpr std::size_t maxClearSize = 1 << 16;

// Wipes the key when it goes out of scope.
struct Key
{
    std::array<unsigned char, keySize> bytes {};
    ~Key() { OPENSSL_cleanse (bytes.data(), bytes.size()); }
};

std::string getKeyPath()
{
    return SecretProtection::getKeyFile().getFullPathName().toStdString();
}

enum class KeyRead
{
    ok,
    missing,
    malformed, // read whole, but not a key: the wrong size
    failed     // there, but it could not be read (no permission, a read error, a link in its place)
};

KeyRead readKey (const std::string& path, Key& key)
{
    // A link in the key's place is neither used nor, as a malformed key would be, replaced.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::missing : KeyRead::failed;

    // One byte more than a key, so a longer file is seen as not a key.
    unsigned char buffer[keySize + 1];
    std::size_t total = 0;
    bool failed = false;
    while (total < sizeof (buffer))
    {
        const auto n = ::read (fd, buffer + total, sizeof (buffer) - total);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        total += (std::size_t) n;
    }
    ::close (fd);

    const bool ok = ! failed && total == keySize;
    if (ok)
        std::memcpy (key.bytes.data(), buffer, keySize);
    OPENSSL_cleanse (buffer, sizeof (buffer));
    return ok ? KeyRead::ok : (failed ? KeyRead::failed : KeyRead::malformed);
}

// A key another process is making at this moment reads empty or short for an instant: read again
// a few times before calling it malformed.
KeyRead readKeyPatiently (const std::string& path, Key& key)
{
    auto result = readKey (path, key);
    for (int i = 0; i < 5 && result == KeyRead::malformed; ++i)
    {
        ::usleep (20000);
        result = readKey (path, key);
    }
    return result;
}

bool writeAll (int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (std::size_t) n;
    }
    return true;
}

// A new key in a file of its own, created exclusively (private from the start), so two processes
// making one at once agree on one key; no hard link is needed, which not every file system has.
KeyRead createKey (const std::string& path, Key& key)
{
    if (RAND_bytes (key.bytes.data(), (int) keySize) != 1)
        return KeyRead::failed;

    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? readKeyPatiently (path, key) : KeyRead::failed;

    const bool written = writeAll (fd, key.bytes.data(), keySize) && ::fsync (fd) == 0;
    ::close (fd);
    if (! written)
    {
        ::unlink (path.c_str()); // our own, cut short: no secret was sealed under it
        return KeyRead::failed;
    }
    return KeyRead::ok;
}

// A key file that was read and is not a key opens nothing: a new key is written whole beside it
// and moved over it.
KeyRead replaceKey (const std::string& path, Key& key)
{
    if (RAND_bytes (key.bytes.data(), (int) keySize) != 1)
        return KeyRead::failed;

    const juce::File target (juce::String::fromUTF8 (path.c_str()));
    const auto temporary = NewFile::createTemporaryFor (target, true);
    if (temporary == nullptr)
        return KeyRead::failed;

    const bool written = temporary->write (key.bytes.data(), keySize) && temporary->sync();
    temporary->close();
    if (written && moveFileOver (temporary->getFile(), target))
        return KeyRead::ok;

    temporary->getFile().deleteFile();
    return KeyRead::failed;
}

// The user's key, made on first use. It is replaced only when it was read and found malformed;
// after a read error (no permission, say) nothing is sealed, since a new key would make every
// secret sealed under the old one unopenable.
bool getOrCreateKey (Key& key)
{
    const auto path = getKeyPath();
    switch (readKeyPatiently (path, key))
    {
        case KeyRead::ok: return true;
        case KeyRead::missing: return createKey (path, key) == KeyRead::ok;
        case KeyRead::malformed: return replaceKey (path, key) == KeyRead::ok;
        case KeyRead::failed: return false;
    }
    return false;
}

struct CipherContextDeleter
{
    void operator() (EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free (c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;
} // namespace

std::optional<juce::MemoryBlock> SecretProtection::seal (const juce::MemoryBlock& clear, const juce::MemoryBlock& header)
{
    Key key;
    if (clear.getSize() > maxClearSize || ! getOrCreateKey (key))
        return std::nullopt;

    // Body: nonce, ciphertext, tag. The header is authenticated with it.
    juce::MemoryBlock body (ivSize + clear.getSize() + tagSize);
    auto* iv = static_cast<unsigned char*> (body.getData());
    auto* ciphertext = iv + ivSize;
    auto* tag = ciphertext + clear.getSize();

    if (RAND_bytes (iv, (int) ivSize) != 1)
        return std::nullopt;

    CipherContext ctx (EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = ctx != nullptr
                    && EVP_EncryptInit_ex (ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx.get(), EVP_CTRL_GCM_SET_IVLEN, (int) ivSize, nullptr) == 1
                    && EVP_EncryptInit_ex (ctx.get(), nullptr, nullptr, key.bytes.data(), iv) == 1
                    && EVP_EncryptUpdate (ctx.get(), nullptr, &length, static_cast<const unsigned char*> (header.getData()),
                                          (int) header.getSize()) == 1
                    && EVP_EncryptUpdate (ctx.get(), ciphertext, &length, static_cast<const unsigned char*> (clear.getData()),
                                          (int) clear.getSize()) == 1
                    && EVP_EncryptFinal_ex (ctx.get(), ciphertext + length, &length) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx.get(), EVP_CTRL_GCM_GET_TAG, (int) tagSize, tag) == 1;

    if (! ok)
        return std::nullopt;
    return body;
}

std::optional<juce::MemoryBlock> SecretProtection::open (const juce::MemoryBlock& body, const juce::MemoryBlock& header)
{
    if (body.getSize() < ivSize + tagSize || body.getSize() > ivSize + maxClearSize + tagSize)
        return std::nullopt;

    Key key;
    if (readKey (getKeyPath(), key) != KeyRead::ok)
        return std::nullopt;

    const auto clearSize = body.getSize() - ivSize - tagSize;
    const auto* iv = static_cast<const unsigned char*> (body.getData());
    const auto* ciphertext = iv + ivSize;
    auto* tag = const_cast<unsigned char*> (ciphertext + clearSize); // only read by OpenSSL

    juce::MemoryBlock clear (clearSize + 1); // never a zero-size buffer
    auto* out = static_cast<unsigned char*> (clear.getData());

    CipherContext ctx (EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok = ctx != nullptr
                    && EVP_DecryptInit_ex (ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx.get(), EVP_CTRL_GCM_SET_IVLEN, (int) ivSize, nullptr) == 1
                    && EVP_DecryptInit_ex (ctx.get(), nullptr, nullptr, key.bytes.data(), iv) == 1
                    && EVP_DecryptUpdate (ctx.get(), nullptr, &length, static_cast<const unsigned char*> (header.getData()),
                                          (int) header.getSize()) == 1
                    && EVP_DecryptUpdate (ctx.get(), out, &length, ciphertext, (int) clearSize) == 1
                    && EVP_CIPHER_CTX_ctrl (ctx.get(), EVP_CTRL_GCM_SET_TAG, (int) tagSize, tag) == 1
                    && EVP_DecryptFinal_ex (ctx.get(), out + length, &length) == 1;

    if (! ok)
    {
        OPENSSL_cleanse (out, clear.getSize());
        return std::nullopt;
    }

    clear.setSize (clearSize);
    return clear;
}

juce::File SecretProtection::getKeyFile()
{
    return getDataFolder().getChildFile ("secret.key");
}

bool SecretProtection::restrictToOwner (const juce::File& file)
{
    // Through a descriptor of the file itself: a link in its place is refused, not followed, and a
    // FIFO there does not block the open.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::fchmod (fd, S_IRUSR | S_IWUSR) == 0;
    ::close (fd);
    return ok;
}
} // namespace platform
