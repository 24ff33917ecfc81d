#include "PayloadKind.h"

namespace PayloadKinds
{

juce::String nameOf (PayloadKind kind)
{
    switch (kind)
    {
        case PayloadKind::vst3:         return "vst3";
        case PayloadKind::clap:         return "clap";
        case PayloadKind::aax:          return "aax";
        case PayloadKind::lv2:          return "lv2";
        case PayloadKind::standalone:   return "standalone";
    }

    return {};
}

juce::String titleOf (PayloadKind kind)
{
    switch (kind)
    {
        case PayloadKind::vst3:         return "VST3";
        case PayloadKind::clap:         return "CLAP";
        case PayloadKind::aax:          return "AAX";
        case PayloadKind::lv2:          return "LV2";
        case PayloadKind::standalone:   return "Standalone";
    }

    return {};
}

std::optional<PayloadKind> fromName (const juce::String& name)
{
    for (const auto kind : all)
        if (name.equalsIgnoreCase (nameOf (kind)))
            return kind;

    return std::nullopt;
}

juce::String titlesOf (const std::vector<PayloadKind>& kinds)
{
    juce::StringArray titles;

    for (const auto kind : all)
        if (std::find (kinds.begin(), kinds.end(), kind) != kinds.end())
            titles.add (titleOf (kind));

    if (titles.size() < 2)
        return titles.joinIntoString ({});

    const auto last = titles[titles.size() - 1];
    titles.remove (titles.size() - 1);
    return titles.joinIntoString (", ") + " & " + last;
}

} // namespace PayloadKinds
