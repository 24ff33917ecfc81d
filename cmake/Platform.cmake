# Settings that follow the target system: Windows subsystem and static runtime, stripped
# release binaries, and which platform layer the installer compiles.

if (WIN32)
    set(INSTALLER_PLATFORM_FOLDER windows)
    # Windows Vista and later; mingw's default minimum subsystem version may be older.
    add_link_options(-Wl,--major-subsystem-version,6,--minor-subsystem-version,0)
    # Debug objects of JUCE exceed the section limit of COFF.
    add_compile_options($<$<CONFIG:Debug>:-Wa,-mbig-obj>)
else()
    set(INSTALLER_PLATFORM_FOLDER linux)
endif()

add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
