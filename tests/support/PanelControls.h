#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The panel's controls, found by their place in its child list (back to front), which is
    also the order in which the panel must add them.
*/
class PanelControls
{
public:
    explicit PanelControls (juce::Component& panelToInspect) : panel (panelToInspect) {}

    juce::TextButton& closeButton()                 { return child<juce::TextButton> (0); }
    juce::TextButton& actionButton()                { return child<juce::TextButton> (1); }
    juce::Label& statusLabel()                      { return child<juce::Label> (2); }
    juce::Label& vst3Label()                        { return child<juce::Label> (3); }
    juce::Label& vst3SeparatorLabel()               { return child<juce::Label> (4); }
    juce::TextEditor& vst3PathEditor()              { return child<juce::TextEditor> (5); }
    juce::TextButton& browseButton()                { return child<juce::TextButton> (6); }
    juce::Label& standaloneLabel()                  { return child<juce::Label> (7); }
    juce::Label& standaloneSeparatorLabel()         { return child<juce::Label> (8); }
    juce::TextEditor& standalonePathEditor()        { return child<juce::TextEditor> (9); }
    juce::ToggleButton& launchToggle()              { return child<juce::ToggleButton> (10); }

    /** The seven controls of the two folder rows. */
    std::vector<juce::Component*> pathRows()
    {
        return { &vst3Label(), &vst3SeparatorLabel(), &vst3PathEditor(), &browseButton(),
                 &standaloneLabel(), &standaloneSeparatorLabel(), &standalonePathEditor() };
    }

    /** The names of the controls that are visible, in child order. */
    juce::StringArray visibleControlNames()
    {
        static const char* const names[] = { "closeButton", "actionButton", "statusLabel", "vst3Label",
                                             "vst3SeparatorLabel", "vst3PathEditor", "browseButton",
                                             "standaloneLabel", "standaloneSeparatorLabel",
                                             "standalonePathEditor", "launchToggle" };
        juce::StringArray visible;

        for (int i = 0; i < panel.getNumChildComponents(); ++i)
            if (panel.getChildComponent (i)->isVisible())
                visible.add (names[i]);

        return visible;
    }

private:
    template <typename ControlType>
    ControlType& child (int index)
    {
        auto* control = dynamic_cast<ControlType*> (panel.getChildComponent (index));

        if (control == nullptr)
            throw std::logic_error ("the panel's child " + std::to_string (index) + " is not of the expected type");

        return *control;
    }

    juce::Component& panel;
};
