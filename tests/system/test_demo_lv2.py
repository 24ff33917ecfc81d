"""The demo's LV2 bundle as a host sees it: lilv finds the plug-in by its URI in the bundle's
folder, and the plug-in shapes a stereo tone as its drive setting says, frame for frame."""

import math
import os
import unittest

import lv2_host
import support

SAMPLE_RATE = 48000


def shape(sample, drive):
    """The demo's soft clipping (PluvexProcessor::shape) at 0 dB gain."""
    steepness = 1 + 19 * drive
    return sample + drive * (math.tanh(steepness * sample) / math.tanh(steepness) - sample)


class DemoLv2(unittest.TestCase):
    def setUp(self):
        self.folder = os.path.dirname(support.build_path("DEMO_LV2_BUNDLE"))
        self.uri = support.build_path("DEMO_LV2_URI")

    def test_a_host_finds_the_plugin_by_its_uri(self):
        self.assertEqual(lv2_host.list_plugins(self.folder), [self.uri])

    def test_the_plugin_shapes_each_channel_of_a_tone_as_its_drive_says(self):
        # Two tones, so that a lost, swapped or copied channel shows; a tenth of a second ends
        # in a shorter block.
        tone = [(0.8 * math.sin(2 * math.pi * 440 * i / SAMPLE_RATE), -0.5 * math.sin(2 * math.pi * 660 * i / SAMPLE_RATE))
                for i in range(SAMPLE_RATE // 10)]

        for drive in (0.0, 0.5, 1.0):
            with self.subTest(drive=drive):
                # JUCE names a parameter after the plug-in's URI and the parameter's ID.
                output = lv2_host.process(self.folder, self.uri, tone, SAMPLE_RATE, {f"{self.uri}:drive": drive})

                self.assertEqual(len(output), len(tone))
                error = max(abs(out - shape(sample, drive))
                            for frame, result in zip(tone, output) for sample, out in zip(frame, result))
                self.assertLess(error, 1e-5)


if __name__ == "__main__":
    unittest.main()
