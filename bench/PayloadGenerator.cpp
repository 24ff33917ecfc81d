/*
    Writes a plug-in bundle of realistic, deterministic data for the large-payload benchmarks:

        bench_payload_generator <folder> <megabytes> <variant>

    <folder>/Orvane Pluvex.vst3 gets a binary (a quarter of the size) whose bytes compress like
    machine code, and 16-bit stereo WAV samples (the rest) that compress like recordings. The
    same arguments always give the same bytes; another variant gives other bytes throughout.
*/

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    class Random
    {
    public:
        explicit Random (std::uint64_t seed) : state (seed) {}

        std::uint64_t next()
        {
            auto z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }

        double uniform()   { return (double) (next() >> 11) / 9007199254740992.0; }

    private:
        std::uint64_t state;
    };

    /** Frequent opcode and operand bytes, then copies of earlier runs, as in compiled code. */
    void writeBinary (const std::filesystem::path& file, std::uint64_t size, Random& random)
    {
        static constexpr unsigned char common[] = { 0x00, 0x48, 0x89, 0x8b, 0xe8, 0x0f, 0x85, 0x84, 0xff, 0x41, 0x4c, 0x24,
                                                    0xc3, 0x83, 0xc7, 0x45, 0x8d, 0x01, 0x74, 0x75, 0x31, 0xc0, 0x10, 0x20 };
        std::vector<unsigned char> data;
        data.reserve (size);

        while (data.size() < size)
        {
            const auto r = random.next();

            if ((r & 7) == 0 && data.size() > 4096)
            {
                const auto length = 32 + (r >> 8) % 224;
                const auto from = data.size() - 64 - (r >> 16) % 4000;

                for (std::uint64_t i = 0; i < length && data.size() < size; ++i)
                    data.push_back (data[from + i]);
            }
            else if ((r & 3) != 3)
            {
                data.push_back (common[(r >> 8) % sizeof (common)]);
            }
            else
            {
                data.push_back ((unsigned char) (r >> 8));
            }
        }

        std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (data.data()), (std::streamsize) data.size());
    }

    void put16 (std::vector<unsigned char>& out, unsigned v)   { out.push_back ((unsigned char) v); out.push_back ((unsigned char) (v >> 8)); }
    void put32 (std::vector<unsigned char>& out, std::uint32_t v)   { put16 (out, v & 0xffff); put16 (out, v >> 16); }

    /** Two detuned partials under a slow envelope, with a little noise: a sustained note. */
    void writeSample (const std::filesystem::path& file, std::uint64_t size, Random& random)
    {
        const auto frames = (std::uint32_t) ((size - 44) / 4);
        std::vector<unsigned char> out;
        out.reserve (44 + (size_t) frames * 4);

        out.insert (out.end(), { 'R', 'I', 'F', 'F' });
        put32 (out, 36 + frames * 4);
        out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
        put32 (out, 16); put16 (out, 1); put16 (out, 2); put32 (out, 48000); put32 (out, 48000 * 4); put16 (out, 4); put16 (out, 16);
        out.insert (out.end(), { 'd', 'a', 't', 'a' });
        put32 (out, frames * 4);

        const auto frequency = 55.0 * std::pow (2.0, (double) (random.next() % 60) / 12.0);
        const auto step = 2.0 * M_PI * frequency / 48000.0;
        const auto detune = 1.0 + 0.003 * random.uniform();

        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const auto envelope = 0.3 + 0.25 * std::sin ((double) i * 2.0e-5);
            const auto tone = std::sin (step * i) + 0.4 * std::sin (2.0 * step * detune * i);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto noise = ((double) (random.next() & 0xff) - 127.5) * 2.0;
                put16 (out, (unsigned) (int) std::lround (envelope * tone * 18000.0 + noise) & 0xffff);
            }
        }

        std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (out.data()), (std::streamsize) out.size());
    }
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: bench_payload_generator <folder> <megabytes> <variant>\n");
        return 2;
    }

    const auto total = (std::uint64_t) std::strtoull (argv[2], nullptr, 10) << 20;
    Random random (0x5eed0000ull + std::strtoull (argv[3], nullptr, 10));

    const auto bundle = std::filesystem::path (argv[1]) / "Orvane Pluvex.vst3";
    std::filesystem::remove_all (bundle);
    std::filesystem::create_directories (bundle / "Contents" / "x86_64-linux");
    std::filesystem::create_directories (bundle / "Contents" / "Resources" / "Samples");

    const auto binarySize = total / 4;
    writeBinary (bundle / "Contents" / "x86_64-linux" / "Orvane Pluvex.so", binarySize, random);

    constexpr std::uint64_t sampleSize = 16 << 20;
    auto remaining = total - binarySize;

    for (int index = 0; remaining > 0; ++index)
    {
        const auto size = remaining < sampleSize ? remaining : sampleSize;
        char name[32];
        std::snprintf (name, sizeof (name), "sample-%03d.wav", index);
        writeSample (bundle / "Contents" / "Resources" / "Samples" / name, size < 64 ? 64 : size, random);
        remaining -= size;
    }

    return 0;
}
