#include "CarriedUninstaller.h"

namespace
{
    constexpr juce::uint16 storedMethod = 0;
    constexpr juce::uint16 deflatedMethod = 8;
}

std::optional<CarriedUninstaller> CarriedUninstaller::read (const Payload& archive)
{
    auto directory = readCentralDirectory (archive);

    if (! directory.has_value() || directory->size() != 3)
        return std::nullopt;

    const auto& program = *directory;

    if (program[0].name != "program-start" || program[1].name != "picture" || program[2].name != "program-end"
         || program[0].method != deflatedMethod || program[2].method != deflatedMethod
         || program[1].method != storedMethod || program[1].compressedSize != program[1].uncompressedSize)
        return std::nullopt;

    const auto picture = entryDataOf (archive, program[1]);

    if (! picture.has_value())
        return std::nullopt;

    CarriedUninstaller carried;
    carried.bytes = archive;
    carried.pictureBytes = { static_cast<const char*> (archive.data) + picture->getStart(), picture->getLength() };
    carried.partEntries = std::move (*directory);
    return carried;
}

juce::int64 CarriedUninstaller::programSize() const noexcept
{
    juce::int64 total = 0;

    for (const auto& part : partEntries)
        total += part.uncompressedSize;

    return total;
}
