#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a payload is: one of the plug-in formats, or the Standalone application. */
enum class PayloadKind
{
    vst3,
    clap,
    aax,
    lv2,
    standalone
};

namespace PayloadKinds
{
    /** Every kind, in the order in which the window and the silent output name them. */
    inline constexpr PayloadKind all[] { PayloadKind::vst3, PayloadKind::clap, PayloadKind::aax,
                                         PayloadKind::lv2, PayloadKind::standalone };

    /** The kind's word in the record and in --formats=: "vst3", "clap", "aax", "lv2", "standalone". */
    juce::String nameOf (PayloadKind);

    /** The kind as the user reads it: "VST3", "CLAP", "AAX", "LV2", "Standalone". */
    juce::String titleOf (PayloadKind);

    /** The kind of a word, compared without regard to case; nothing for any other word. */
    std::optional<PayloadKind> fromName (const juce::String& name);

    /** "VST3 & Standalone", "VST3, CLAP, AAX & Standalone": the kinds' titles, in the order of `all`. */
    juce::String titlesOf (const std::vector<PayloadKind>& kinds);
}
