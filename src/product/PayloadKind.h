#pragma once

#include <juce_core/juce_core.h>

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
    /** Every kind, in the order in which the procedures take them: the plug-ins first. */
    inline constexpr PayloadKind all[] { PayloadKind::vst3, PayloadKind::clap, PayloadKind::aax,
                                         PayloadKind::lv2, PayloadKind::standalone };
}
