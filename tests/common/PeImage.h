#pragma once
// A Windows executable read as a file, byte by byte, without the loader: its headers, the DLLs it
// imports and its resources. This is how the 32-bit release, which cannot run here, is checked,
// and the 64-bit twin the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A resource type or name: a number, or a text (matched without regard to letter case, as
// Windows matches "Custom" with "CUSTOM").
struct ResourceKey {
    ResourceKey(uint16_t number) : id(number) {}      // NOLINT: numbers read naturally at call sites
    ResourceKey(const wchar_t* text) : name(text) {}  // NOLINT
    uint16_t id = 0;
    std::wstring name;  // empty for a number
};

class PeImage {
public:
    // Raises std::runtime_error naming what is wrong when the bytes are not a PE image.
    explicit PeImage(std::string bytes);
    static PeImage FromFile(const std::wstring& path);

    size_t FileSize() const { return bytes_.size(); }
    uint16_t Machine() const { return machine_; }
    // 0x10b for PE32, 0x20b for PE32+.
    uint16_t Magic() const { return magic_; }
    uint16_t Subsystem() const { return subsystem_; }
    uint16_t Characteristics() const { return characteristics_; }
    uint32_t TimeDateStamp() const { return timeDateStamp_; }
    // The data directory `index` (IMAGE_DIRECTORY_ENTRY_...): its RVA and size, 0/0 when absent.
    std::pair<uint32_t, uint32_t> Directory(size_t index) const;

    // Names of the DLLs in the import table, and in the delay-load table, as written there.
    std::vector<std::string> ImportedDlls() const;
    std::vector<std::string> DelayLoadedDlls() const;

    // Languages stored for resource (type, name); empty when there is none.
    std::vector<uint16_t> ResourceLanguages(const ResourceKey& type, const ResourceKey& name) const;
    // Names of every resource of `type`.
    std::vector<ResourceKey> ResourceNames(const ResourceKey& type) const;
    // The bytes of resource (type, name, language) exactly as long as its data entry says.
    std::optional<std::string> Resource(const ResourceKey& type, const ResourceKey& name, uint16_t language) const;

private:
    struct Section {
        uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };
    uint16_t Word(size_t at) const;
    uint32_t Dword(size_t at) const;
    // The file offset of an RVA, checked to lie in the file with `length` bytes after it.
    size_t Offset(uint32_t rva, size_t length = 1) const;
    std::string TextAt(uint32_t rva) const;
    // Entries of the resource directory at `directory` (offset into the resource section).
    struct DirectoryEntry {
        ResourceKey key;
        uint32_t target;  // high bit: another directory
    };
    std::vector<DirectoryEntry> Entries(uint32_t directory) const;
    std::optional<uint32_t> Find(uint32_t directory, const ResourceKey& key) const;

    std::string bytes_;
    uint16_t machine_ = 0, magic_ = 0, subsystem_ = 0, characteristics_ = 0;
    uint32_t timeDateStamp_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> directories_;
    std::vector<Section> sections_;
};

// The string-table entry `number` of a PE image in `language`; nullopt when its block is missing,
// "" when the block holds no text for it.
std::optional<std::wstring> StringTableEntry(const PeImage& image, uint16_t number, uint16_t language);
