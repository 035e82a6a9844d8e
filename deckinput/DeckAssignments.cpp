/*
 * Maps the five assignment keys to sender addresses and converts them to and from a JSON object
 * keyed by getFileKey.
 */
#include "deckinput/DeckAssignments.h"

#include "common/JsonFile.h"
#include "platform/DataFolder.h"

juce::String DeckAssignments::getFileKey (int key)
{
    return key == controlKey ? juce::String ("control") : "deck" + juce::String (key);
}

juce::File DeckAssignments::getDefaultFile()
{
    return platform::getDataFolder().getChildFile ("deck_assignments.json");
}

std::optional<juce::String> DeckAssignments::lookUp (int key) const
{
    if (const auto it = addresses.find (key); it != addresses.end())
        return it->second;
    return std::nullopt;
}

bool DeckAssignments::assign (int key, const juce::String& address)
{
    if (key < 0 || key >= numKeys)
        return false;

    // An absent key counts as empty: assigning "" to an absent key returns false, yet it stores an
    // empty entry, which lookUp then returns.
    const bool changed = lookUp (key).value_or (juce::String()) != address;
    addresses[key] = address;
    return changed;
}

bool DeckAssignments::accepts (int key, const juce::String& sender) const
{
    const auto address = lookUp (key);
    return address.has_value() && address->isNotEmpty() && *address == sender;
}

DeckAssignments DeckAssignments::load (const juce::File& file)
{
    DeckAssignments loaded;
    const auto json = JsonFile::readObject (file);

    if (auto* object = json.getDynamicObject())
    {
        // Only keys 0 to 4 are read, so any other property in the file is ignored.
        for (int key = 0; key < numKeys; ++key)
        {
            const auto address = JsonFile::getText (object->getProperty (juce::Identifier (getFileKey (key))));
            if (address.isNotEmpty())
                loaded.assign (key, address);
        }
    }

    return loaded;
}

juce::var DeckAssignments::toJson() const
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (int key = 0; key < numKeys; ++key)
        object->setProperty (juce::Identifier (getFileKey (key)), lookUp (key).value_or (juce::String()));

    // The var takes over the DynamicObject released from the unique_ptr.
    return juce::var (object.release());
}

bool DeckAssignments::save (const juce::File& file) const
{
    return JsonFile::write (file, toJson());
}
