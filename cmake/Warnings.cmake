# Our own code builds warning-free with -Wall -Wextra; JUCE's sources are not held to that.
function(halvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
