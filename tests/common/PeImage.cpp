/*
 * Reads a PE executable held in memory and answers questions about its headers, imports and
 * resources. The constructor checks the MZ and PE signatures, then stores the header fields, up to
 * 16 data directories and the section table. Every later lookup turns an RVA into a file offset
 * through Offset, which checks it against those sections. Word and Dword read little-endian values
 * and throw std::runtime_error past the end, so a malformed file surfaces as an exception.
 * Resources are found by walking the type, name and language levels with Entries and Find, and
 * StringTableEntry builds on Resource.
 */
#include "tests/common/PeImage.h"

#include <cwctype>
#include <stdexcept>

#include "tests/common/TestSupport.h"

namespace {

// Index 2 of the data directory table is the resource directory. In a resource entry, the high bit
// marks a string name or a subdirectory target.
constexpr size_t kResourceDirectory = 2;
constexpr uint32_t kSubdirectory = 0x80000000u;

// Two string names are equal when they match after towupper, character by character. Two ids are
// compared only when both keys have no name, so a named key never equals an id key.
bool SameKey(const ResourceKey& a, const ResourceKey& b) {
    if (a.name.empty() != b.name.empty()) {
        return false;
    }
    if (a.name.empty()) {
        return a.id == b.id;
    }
    if (a.name.size() != b.name.size()) {
        return false;
    }
    for (size_t i = 0; i < a.name.size(); ++i) {
        if (std::towupper(a.name[i]) != std::towupper(b.name[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

PeImage PeImage::FromFile(const std::wstring& path) { return PeImage(ReadFileBytes(path)); }

// Little-endian: bytes 0x4D then 0x5A give 0x5A4D.
uint16_t PeImage::Word(size_t at) const {
    if (at + 2 > bytes_.size()) {
        throw std::runtime_error("read past the end of the file at " + std::to_string(at));
    }
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes_[at]) | (static_cast<uint8_t>(bytes_[at + 1]) << 8));
}

// The low word comes first, and each half is bounds-checked on its own.
uint32_t PeImage::Dword(size_t at) const { return Word(at) | (static_cast<uint32_t>(Word(at + 2)) << 16); }

PeImage::PeImage(std::string bytes) : bytes_(std::move(bytes)) {
    if (Word(0) != 0x5A4D) {
        throw std::runtime_error("no MZ header");
    }
    // Offset 0x3C of the DOS header holds the file offset of the "PE\0\0" signature.
    const size_t pe = Dword(0x3C);
    if (Dword(pe) != 0x00004550) {
        throw std::runtime_error("no PE signature");
    }
    // The COFF header follows the 4-byte signature, and the optional header starts 20 bytes after
    // it.
    const size_t fileHeader = pe + 4;
    machine_ = Word(fileHeader);
    const uint16_t sectionCount = Word(fileHeader + 2);
    timeDateStamp_ = Dword(fileHeader + 4);
    const uint16_t optionalSize = Word(fileHeader + 16);
    characteristics_ = Word(fileHeader + 18);
    const size_t optional = fileHeader + 20;
    magic_ = Word(optional);
    // 0x10b is PE32 and 0x20b is PE32+. Only these two layouts give the offsets read below.
    if (magic_ != 0x10b && magic_ != 0x20b) {
        throw std::runtime_error("unknown optional header magic " + std::to_string(magic_));
    }
    subsystem_ = Word(optional + 68);
    // The 64-bit fields of PE32+ push the directory count from +92 to +108. Each directory after
    // it is an 8-byte pair of RVA and size.
    const size_t countAt = magic_ == 0x10b ? optional + 92 : optional + 108;
    const uint32_t directoryCount = Dword(countAt);
    for (uint32_t i = 0; i < directoryCount && i < 16; ++i) {
        directories_.emplace_back(Dword(countAt + 4 + 8 * i), Dword(countAt + 8 + 8 * i));
    }
    // The section table follows the optional header's declared size rather than a fixed one. Each
    // 40-byte entry gives virtual size at +8, virtual address at +12, raw size at +16 and raw
    // offset at +20.
    const size_t sectionTable = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const size_t s = sectionTable + 40 * i;
        sections_.push_back({Dword(s + 12), Dword(s + 8), Dword(s + 20), Dword(s + 16)});
    }
}

// An absent directory comes back as {0, 0}, and callers treat an RVA of 0 as "none".
std::pair<uint32_t, uint32_t> PeImage::Directory(size_t index) const {
    return index < directories_.size() ? directories_[index] : std::pair<uint32_t, uint32_t>{0, 0};
}

// Uses the first section whose raw data holds rva. For a section at virtual address 0x1000 with
// raw offset 0x400 and raw size 0x200, rva 0x1010 maps to 0x410. The whole span up to rva + length
// must lie inside that section's raw data and the file, or it throws. Addresses past the raw size,
// in the virtual-only tail, are never mapped.
size_t PeImage::Offset(uint32_t rva, size_t length) const {
    for (const Section& section : sections_) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
            const size_t offset = section.rawOffset + (rva - section.virtualAddress);
            if (rva - section.virtualAddress + length > section.rawSize || offset + length > bytes_.size()) {
                break;
            }
            return offset;
        }
    }
    throw std::runtime_error("RVA " + std::to_string(rva) + " (+" + std::to_string(length) +
                             ") lies outside the file's sections");
}

std::string PeImage::TextAt(uint32_t rva) const {
    std::string text;
    // bytes_.at throws std::out_of_range if no NUL comes before the end of the file.
    for (size_t at = Offset(rva); bytes_.at(at) != '\0'; ++at) {
        text += bytes_[at];
    }
    return text;
}

// Reads the 20-byte descriptors of import directory 1, taking the name RVA at +12. The list ends
// at a descriptor whose lookup table, name and address table fields are all zero.
std::vector<std::string> PeImage::ImportedDlls() const {
    std::vector<std::string> names;
    const auto [rva, size] = Directory(1);
    if (rva == 0) {
        return names;
    }
    for (uint32_t descriptor = rva;; descriptor += 20) {
        const size_t at = Offset(descriptor, 20);
        if (Dword(at) == 0 && Dword(at + 12) == 0 && Dword(at + 16) == 0) {
            return names;
        }
        names.push_back(TextAt(Dword(at + 12)));
    }
}

// Reads the 32-byte descriptors of delay-import directory 13. A zero name RVA at +4 ends the list.
std::vector<std::string> PeImage::DelayLoadedDlls() const {
    std::vector<std::string> names;
    const auto [rva, size] = Directory(13);
    if (rva == 0) {
        return names;
    }
    for (uint32_t descriptor = rva;; descriptor += 32) {
        const size_t at = Offset(descriptor, 32);
        if (Dword(at + 4) == 0) {
            return names;
        }
        names.push_back(TextAt(Dword(at + 4)));
    }
}

// `directory` is an offset from the start of the resource data. Its 16-byte header counts named
// entries at +12 and id entries at +14, and the 8-byte entries follow. Each target keeps its high
// bit so callers can tell a subdirectory from a data entry.
std::vector<PeImage::DirectoryEntry> PeImage::Entries(uint32_t directory) const {
    const uint32_t base = Directory(kResourceDirectory).first;
    if (base == 0) {
        return {};
    }
    const size_t at = Offset(base + directory, 16);
    const size_t count = static_cast<size_t>(Word(at + 12)) + Word(at + 14);
    std::vector<DirectoryEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = Offset(static_cast<uint32_t>(base + directory + 16 + 8 * i), 8);
        const uint32_t name = Dword(entry);
        if (name & kSubdirectory) {
            // A string name is a 16-bit length followed by that many UTF-16 units, at an offset
            // from the resource base.
            const size_t text = Offset(base + (name & ~kSubdirectory), 2);
            const uint16_t length = Word(text);
            // This call is made only so it throws when the whole string does not fit in its
            // section, before any character is read.
            Offset(base + (name & ~kSubdirectory), 2 + 2 * size_t{length});
            std::wstring key;
            for (uint16_t c = 0; c < length; ++c) {
                key += static_cast<wchar_t>(Word(text + 2 + 2 * c));
            }
            entries.push_back({ResourceKey(key.c_str()), Dword(entry + 4)});
        } else {
            entries.push_back({ResourceKey(static_cast<uint16_t>(name)), Dword(entry + 4)});
        }
    }
    return entries;
}

// Linear search that returns the first matching entry's target, high bit included.
std::optional<uint32_t> PeImage::Find(uint32_t directory, const ResourceKey& key) const {
    for (const DirectoryEntry& entry : Entries(directory)) {
        if (SameKey(entry.key, key)) {
            return entry.target;
        }
    }
    return std::nullopt;
}

// Returns nothing when the type is absent or points at a data entry instead of a subdirectory.
std::vector<ResourceKey> PeImage::ResourceNames(const ResourceKey& type) const {
    std::vector<ResourceKey> names;
    const std::optional<uint32_t> typeDirectory = Find(0, type);
    if (typeDirectory && (*typeDirectory & kSubdirectory)) {
        for (const DirectoryEntry& entry : Entries(*typeDirectory & ~kSubdirectory)) {
            names.push_back(entry.key);
        }
    }
    return names;
}

std::vector<uint16_t> PeImage::ResourceLanguages(const ResourceKey& type, const ResourceKey& name) const {
    std::vector<uint16_t> languages;
    const std::optional<uint32_t> typeDirectory = Find(0, type);
    if (!typeDirectory || !(*typeDirectory & kSubdirectory)) {
        return languages;
    }
    const std::optional<uint32_t> nameDirectory = Find(*typeDirectory & ~kSubdirectory, name);
    if (!nameDirectory || !(*nameDirectory & kSubdirectory)) {
        return languages;
    }
    for (const DirectoryEntry& entry : Entries(*nameDirectory & ~kSubdirectory)) {
        languages.push_back(entry.key.id);
    }
    return languages;
}

// The name and type levels must be subdirectories and the language level a data entry. The 16-byte
// data entry holds an ordinary RVA at +0 and a size at +4. A zero size gives an empty string
// without mapping the RVA.
std::optional<std::string> PeImage::Resource(const ResourceKey& type, const ResourceKey& name,
                                             uint16_t language) const {
    const std::optional<uint32_t> typeDirectory = Find(0, type);
    if (!typeDirectory || !(*typeDirectory & kSubdirectory)) {
        return std::nullopt;
    }
    const std::optional<uint32_t> nameDirectory = Find(*typeDirectory & ~kSubdirectory, name);
    if (!nameDirectory || !(*nameDirectory & kSubdirectory)) {
        return std::nullopt;
    }
    const std::optional<uint32_t> data = Find(*nameDirectory & ~kSubdirectory, ResourceKey(language));
    if (!data || (*data & kSubdirectory)) {
        return std::nullopt;
    }
    const size_t dataEntry = Offset(Directory(kResourceDirectory).first + *data, 16);
    const uint32_t rva = Dword(dataEntry);
    const uint32_t size = Dword(dataEntry + 4);
    if (size == 0) {
        return std::string();
    }
    return bytes_.substr(Offset(rva, size), size);
}

// Returns nullopt when the block is absent. For number 35 it reads block 3, skips entries 32 to 34
// and returns slot 3, so an unused slot of length 0 gives an empty string.
std::optional<std::wstring> StringTableEntry(const PeImage& image, uint16_t number, uint16_t language) {
    // Strings are stored sixteen to a block: block n / 16 + 1, each a length and UTF-16 text.
    const std::optional<std::string> block =
        image.Resource(ResourceKey(uint16_t{6}), ResourceKey(static_cast<uint16_t>(number / 16 + 1)), language);
    if (!block) {
        return std::nullopt;
    }
    // Bounds-checks against the block itself, because Resource has already cut it to its declared
    // size.
    auto word = [&](size_t at) -> uint16_t {
        if (at + 2 > block->size()) {
            throw std::runtime_error("string block " + std::to_string(number / 16 + 1) + " is truncated");
        }
        return static_cast<uint16_t>(static_cast<uint8_t>((*block)[at]) |
                                     (static_cast<uint8_t>((*block)[at + 1]) << 8));
    };
    size_t at = 0;
    for (uint16_t index = 0; index < number % 16; ++index) {
        // Each entry takes 2 bytes of length plus 2 bytes per UTF-16 unit.
        at += 2 + 2 * size_t{word(at)};
    }
    const uint16_t length = word(at);
    std::wstring text;
    for (uint16_t c = 0; c < length; ++c) {
        text += static_cast<wchar_t>(word(at + 2 + 2 * c));
    }
    return text;
}
