/*
 * Turns the character constants that the build generates into the juce strings the rest of the
 * program asks for. Each string function reads its constant at the call and builds a new string,
 * so nothing is cached and no order of calls is needed. rootNameOf sits on top of them and picks
 * one file name by payload kind.
 */
#include "Product.h"

// Defined by the product data that the build generates for each program; plain bytes, so
// that the generated file needs no headers and costs next to nothing to compile.
namespace ProductData
{
    // A const at namespace scope has internal linkage unless it is declared extern, so the
    // definitions must be extern too, with these exact names and types; otherwise the link fails.
    extern const char* const name;
    extern const char* const company;
    extern const char* const version;
    extern const char* const installerTitle;
    extern const char* const uninstallerTitle;
    extern const char* const pluginFileName;
    extern const char* const clapFileName;
    extern const char* const aaxFileName;
    extern const char* const lv2FileName;
    extern const char* const applicationFileName;
    extern const char* const uninstallerFileName;
    extern const char* const uninstallKeyName;
    extern const char* const fileNameStem;
    extern const char* const privateValuePrefix;
    extern const bool isUninstallerProgram;
}

namespace Product
{

// fromUTF8 keeps names with accents or other non-ASCII letters intact; juce's plain constructor
// from const char* expects ASCII.
juce::String name()                   { return juce::String::fromUTF8 (ProductData::name); }
juce::String company()                { return juce::String::fromUTF8 (ProductData::company); }
juce::String version()                { return juce::String::fromUTF8 (ProductData::version); }
juce::String installerTitle()         { return juce::String::fromUTF8 (ProductData::installerTitle); }
juce::String uninstallerTitle()       { return juce::String::fromUTF8 (ProductData::uninstallerTitle); }
juce::String pluginFileName()         { return juce::String::fromUTF8 (ProductData::pluginFileName); }
juce::String applicationFileName()    { return juce::String::fromUTF8 (ProductData::applicationFileName); }
juce::String uninstallerFileName()    { return juce::String::fromUTF8 (ProductData::uninstallerFileName); }
juce::String uninstallKeyName()       { return juce::String::fromUTF8 (ProductData::uninstallKeyName); }
juce::String fileNameStem()           { return juce::String::fromUTF8 (ProductData::fileNameStem); }
juce::String privateValuePrefix()     { return juce::String::fromUTF8 (ProductData::privateValuePrefix); }
bool isUninstallerProgram()           { return ProductData::isUninstallerProgram; }

// The CLAP, AAX and LV2 names have no function of their own and are read here directly. Without a
// default case, a compiler can warn when a new kind is left out.
juce::String rootNameOf (PayloadKind kind)
{
    switch (kind)
    {
        case PayloadKind::vst3:         return pluginFileName();
        case PayloadKind::clap:         return juce::String::fromUTF8 (ProductData::clapFileName);
        case PayloadKind::aax:          return juce::String::fromUTF8 (ProductData::aaxFileName);
        case PayloadKind::lv2:          return juce::String::fromUTF8 (ProductData::lv2FileName);
        case PayloadKind::standalone:   return applicationFileName();
    }

    // Reached only by a value outside the five cases. The name is then empty, and joining it to a
    // folder with getChildFile gives the folder itself.
    return {};
}

} // namespace Product
