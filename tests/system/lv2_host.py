"""An LV2 host for the system tests, on Debian's lilv: what a folder of LV2 bundles holds, and
what a plug-in there makes of a few frames of audio.

Only the folder given is scanned, never the user's LV2 folders. lilv's own lv2apply cannot run
a plug-in made with JUCE: it leaves atom ports unconnected and offers no host features, while
JUCE's plug-ins have an atom port for parameter changes each way and need urid:map, options
with the largest block length, and bounded block lengths. So the plug-in runs here in this
process, loaded and created by lilv's library, with those features and atom buffers.
"""

import ctypes
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
PATCH = "http://lv2plug.in/ns/ext/patch#"
BUF_SIZE = "http://lv2plug.in/ns/ext/buf-size#"
URID_MAP = "http://lv2plug.in/ns/ext/urid#map"
OPTIONS = "http://lv2plug.in/ns/ext/options#options"
LILV_LV2_PATH = "http://drobilla.net/ns/lilv#lv2-path"

BLOCK_LENGTH = 256
ATOM_BUFFER_BYTES = 65536  # well above what JUCE asks for a few parameters (rsz:minimumSize)


def list_plugins(folder):
    """The URIs that lv2ls finds in `folder`, with a scratch home folder."""
    with tempfile.TemporaryDirectory(prefix="lv2-home-") as home:
        result = subprocess.run(["lv2ls"], env=dict(os.environ, LV2_PATH=folder, HOME=home),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60, check=True)
    return result.stdout.split()


def apply(folder, uri, input_wav, output_wav, parameters=None):
    """What lv2apply would do if it could host the plug-in: runs plug-in `uri` of `folder` over
    a 16-bit PCM WAV file and writes its output as one of the same kind."""
    with wave.open(input_wav, "rb") as source:
        channels, width, rate = source.getnchannels(), source.getsampwidth(), source.getframerate()
        assert width == 2, "16-bit PCM only"
        samples = struct.unpack(f"<{source.getnframes() * channels}h", source.readframes(source.getnframes()))
    frames = [tuple(s / 32768 for s in samples[i:i + channels]) for i in range(0, len(samples), channels)]
    output = process(folder, uri, frames, rate, parameters)
    with wave.open(output_wav, "wb") as target:
        target.setnchannels(len(output[0]) if output else channels)
        target.setsampwidth(2)
        target.setframerate(rate)
        target.writeframes(struct.pack(f"<{sum(len(f) for f in output)}h",
                                       *(max(-32768, min(32767, round(s * 32768))) for f in output for s in f)))


def process(folder, uri, frames, sample_rate, parameters=None):
    """Runs plug-in `uri` of `folder` over `frames` (a tuple of floats per frame, one for each
    audio input), in blocks of BLOCK_LENGTH, and returns its output frames. `parameters`
    ({parameter URI: plain value}) reach it before the first block, as patch:Set messages."""
    lilv = _lilv()
    urids = _UridMap()
    world = lilv.lilv_world_new()
    try:
        path = lilv.lilv_new_string(world, folder.encode())
        lilv.lilv_world_set_option(world, LILV_LV2_PATH.encode(), path)
        lilv.lilv_node_free(path)
        lilv.lilv_world_load_all(world)

        node = lilv.lilv_new_uri(world, uri.encode())
        plugin = lilv.lilv_plugins_get_by_uri(lilv.lilv_world_get_all_plugins(world), node)
        lilv.lilv_node_free(node)
        if not plugin:
            raise RuntimeError(f"no plug-in <{uri}> in {folder}")

        ports = _Ports(lilv, world, plugin)
        if len(ports.audio_inputs) != len(frames[0]):
            raise ValueError(f"<{uri}> has {len(ports.audio_inputs)} audio inputs, the frames {len(frames[0])}")

        maximum = ctypes.c_int32(BLOCK_LENGTH)
        options = (_Option * 2)(_Option(0, 0, urids.map(BUF_SIZE + "maxBlockLength"), ctypes.sizeof(maximum),
                                        urids.map(ATOM + "Int"), ctypes.addressof(maximum)))
        features = [_Feature(URID_MAP.encode(), ctypes.addressof(urids.feature)),
                    _Feature(OPTIONS.encode(), ctypes.addressof(options)),
                    _Feature((BUF_SIZE + "boundedBlockLength").encode(), None)]
        feature_list = (ctypes.POINTER(_Feature) * (len(features) + 1))(*(ctypes.pointer(f) for f in features))

        instance = lilv.lilv_plugin_instantiate(plugin, float(sample_rate), feature_list)
        if not instance:
            raise RuntimeError(f"lilv could not create <{uri}>")
        try:
            return ports.run(instance.contents, urids, frames, parameters or {})
        finally:
            lilv.lilv_instance_free(instance)
    finally:
        lilv.lilv_world_free(world)


class _Ports:
    """A buffer for each of the plug-in's ports, by kind."""

    def __init__(self, lilv, world, plugin):
        count = lilv.lilv_plugin_get_num_ports(plugin)
        defaults = (ctypes.c_float * count)()
        lilv.lilv_plugin_get_port_ranges_float(plugin, None, None, defaults)
        kinds = {name: lilv.lilv_new_uri(world, uri.encode())
                 for name, uri in (("input", LV2 + "InputPort"), ("audio", LV2 + "AudioPort"),
                                   ("control", LV2 + "ControlPort"), ("atom", ATOM + "AtomPort"))}

        self.buffers = {}
        self.audio_inputs, self.audio_outputs, self.atom_inputs, self.atom_outputs = [], [], [], []
        for index in range(count):
            port = lilv.lilv_plugin_get_port_by_index(plugin, index)
            input_port = lilv.lilv_port_is_a(plugin, port, kinds["input"])
            if lilv.lilv_port_is_a(plugin, port, kinds["audio"]):
                self.buffers[index] = (ctypes.c_float * BLOCK_LENGTH)()
                (self.audio_inputs if input_port else self.audio_outputs).append(index)
            elif lilv.lilv_port_is_a(plugin, port, kinds["control"]):
                self.buffers[index] = ctypes.c_float(0.0 if math.isnan(defaults[index]) else defaults[index])
            elif lilv.lilv_port_is_a(plugin, port, kinds["atom"]):
                # 64-bit words: atoms are aligned to eight bytes.
                self.buffers[index] = (ctypes.c_uint64 * (ATOM_BUFFER_BYTES // 8))()
                (self.atom_inputs if input_port else self.atom_outputs).append(index)

        for node in kinds.values():
            lilv.lilv_node_free(node)

    def run(self, instance, urids, frames, parameters):
        descriptor = instance.lv2_descriptor.contents
        for index, buffer in self.buffers.items():
            descriptor.connect_port(instance.lv2_handle, index, ctypes.byref(buffer))

        changes = b"".join(_patch_set(urids, parameter, value) for parameter, value in parameters.items())
        output = []
        descriptor.activate(instance.lv2_handle)
        for start in range(0, len(frames), BLOCK_LENGTH):
            block = frames[start:start + BLOCK_LENGTH]
            for channel, index in enumerate(self.audio_inputs):
                for i, frame in enumerate(block):
                    self.buffers[index][i] = frame[channel]
            for index in self.atom_inputs:
                _write_sequence(self.buffers[index], urids, changes if start == 0 else b"")
            for index in self.atom_outputs:
                # An output port's atom holds the capacity that the plug-in may fill.
                struct.pack_into("<II", self.buffers[index], 0, ATOM_BUFFER_BYTES - 8, urids.map(ATOM + "Chunk"))

            descriptor.run(instance.lv2_handle, len(block))
            output += zip(*(self.buffers[index][:len(block)] for index in self.audio_outputs))
        descriptor.deactivate(instance.lv2_handle)
        return output


def _write_sequence(buffer, urids, events):
    struct.pack_into("<IIII", buffer, 0, 8 + len(events), urids.map(ATOM + "Sequence"), 0, 0)
    struct.pack_into(f"{len(events)}s", buffer, 16, events)


def _patch_set(urids, parameter, value):
    """An event at the block's first frame that sets a parameter, as a host's automation does."""
    body = struct.pack("<II", 0, urids.map(PATCH + "Set"))
    body += struct.pack("<IIIII4x", urids.map(PATCH + "property"), 0, 4, urids.map(ATOM + "URID"), urids.map(parameter))
    body += struct.pack("<IIIIf4x", urids.map(PATCH + "value"), 0, 4, urids.map(ATOM + "Float"), value)
    return struct.pack("<qII", 0, len(body), urids.map(ATOM + "Object")) + body


# ------------------------------------------------------------------------------------------
# lilv's C interface and the LV2 structures it passes, as far as `process` needs them.

class _Feature(ctypes.Structure):
    _fields_ = [("uri", ctypes.c_char_p), ("data", ctypes.c_void_p)]


class _Option(ctypes.Structure):
    _fields_ = [("context", ctypes.c_int), ("subject", ctypes.c_uint32), ("key", ctypes.c_uint32),
                ("size", ctypes.c_uint32), ("type", ctypes.c_uint32), ("value", ctypes.c_void_p)]


_MapFunction = ctypes.CFUNCTYPE(ctypes.c_uint32, ctypes.c_void_p, ctypes.c_char_p)


class _UridMapFeature(ctypes.Structure):
    _fields_ = [("handle", ctypes.c_void_p), ("map", _MapFunction)]


class _UridMap:
    """The host's URIs as numbers, for the plug-in and for the atoms written here alike."""

    def __init__(self):
        self.urids = {}
        self.feature = _UridMapFeature(None, _MapFunction(lambda _, uri: self.map(uri.decode())))

    def map(self, uri):
        return self.urids.setdefault(uri, len(self.urids) + 1)


class _Descriptor(ctypes.Structure):
    _fields_ = [("uri", ctypes.c_char_p),
                ("instantiate", ctypes.c_void_p),
                ("connect_port", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p)),
                ("activate", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
                ("run", ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32)),
                ("deactivate", ctypes.CFUNCTYPE(None, ctypes.c_void_p)),
                ("cleanup", ctypes.c_void_p),
                ("extension_data", ctypes.c_void_p)]


class _Instance(ctypes.Structure):
    """lilv's LilvInstance, whose calls into the plug-in are inline functions in lilv.h."""
    _fields_ = [("lv2_descriptor", ctypes.POINTER(_Descriptor)), ("lv2_handle", ctypes.c_void_p),
                ("pimpl", ctypes.c_void_p)]


def _lilv():
    library = ctypes.CDLL("liblilv-0.so.0")
    pointer, node = ctypes.c_void_p, ctypes.c_void_p
    for name, result, arguments in (
            ("lilv_world_new", pointer, []),
            ("lilv_world_set_option", None, [pointer, ctypes.c_char_p, node]),
            ("lilv_world_load_all", None, [pointer]),
            ("lilv_world_get_all_plugins", pointer, [pointer]),
            ("lilv_world_free", None, [pointer]),
            ("lilv_new_uri", node, [pointer, ctypes.c_char_p]),
            ("lilv_new_string", node, [pointer, ctypes.c_char_p]),
            ("lilv_node_free", None, [node]),
            ("lilv_plugins_get_by_uri", pointer, [pointer, node]),
            ("lilv_plugin_get_num_ports", ctypes.c_uint32, [pointer]),
            ("lilv_plugin_get_port_ranges_float", None, [pointer, ctypes.c_void_p, ctypes.c_void_p,
                                                         ctypes.POINTER(ctypes.c_float)]),
            ("lilv_plugin_get_port_by_index", pointer, [pointer, ctypes.c_uint32]),
            ("lilv_port_is_a", ctypes.c_bool, [pointer, pointer, node]),
            ("lilv_plugin_instantiate", ctypes.POINTER(_Instance), [pointer, ctypes.c_double, ctypes.c_void_p]),
            ("lilv_instance_free", None, [ctypes.POINTER(_Instance)])):
        function = getattr(library, name)
        function.restype, function.argtypes = result, arguments
    return library


if __name__ == "__main__":
    # lv2_host.py <folder> <uri> <input.wav> <output.wav> [<parameter uri>=<value>...], as lv2apply takes its files.
    apply(*sys.argv[1:5], {name: float(value) for name, value in (a.rsplit("=", 1) for a in sys.argv[5:])})
