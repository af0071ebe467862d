#pragma once

// Writes ZIP archives byte by byte for the unpacking tests and benchmarks, so that names,
// methods, flags and sizes can be anything a hostile package might hold.

#include <bzlib.h>
#include <elf.h>
#include <link.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vozor::testzip {

enum class Method : std::uint16_t { stored = 0, deflate = 8, bzip2 = 12, zstd = 93 };

struct Entry {
    std::string name;
    std::string data;  // uncompressed
    Method method = Method::deflate;
    std::uint32_t mode = 0100644;  // unix mode in the external attributes
    bool encrypted = false;
    std::uint8_t host = 3;         // of "version made by": 3 Unix, 0 MS-DOS (no Unix mode)
    std::uint16_t flags = 0;       // general purpose, besides encryption (0x800: UTF-8 name)
    std::string extra;             // extra fields, in both headers
    std::uint16_t raw_method = 0;  // a method number of its own instead of `method`
    // Raw compressed bytes, CRC and declared size instead of compressing `data`.
    std::optional<std::string> raw;
    std::uint32_t crc = 0;
    std::uint32_t declared_size = 0;
};

inline std::string raw_deflate(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string compress(Method method, std::string_view data) {
    switch (method) {
        case Method::stored:
            return std::string(data);
        case Method::deflate:
            return raw_deflate(data);
        case Method::bzip2: {
            std::string out(data.size() + data.size() / 100 + 700, '\0');
            unsigned size = static_cast<unsigned>(out.size());
            BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0);
            out.resize(size);
            return out;
        }
        case Method::zstd: {
            std::string out(ZSTD_compressBound(data.size()), '\0');
            out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
            return out;
        }
    }
    return {};
}

// A raw deflate stream of `mebibytes` MiB of zeros, made from one repeated flushed block.
inline std::string zeros_deflate(std::uint32_t mebibytes, std::uint32_t& crc) {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&z, zeros.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(z.total_out);
    std::string tail(64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(tail.data());
    z.avail_out = static_cast<uInt>(tail.size());
    const uLong before = z.total_out;
    deflate(&z, Z_FINISH);
    tail.resize(z.total_out - before);
    deflateEnd(&z);
    std::string stream;
    stream.reserve(block.size() * mebibytes + tail.size());
    const uLong block_crc =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong total_crc = 0;
    for (std::uint32_t i = 0; i < mebibytes; ++i) {
        stream += block;
        total_crc = crc32_combine(total_crc, block_crc, static_cast<z_off_t>(zeros.size()));
    }
    stream += tail;
    crc = static_cast<std::uint32_t>(total_crc);
    return stream;
}

class Writer {
public:
    void add(const Entry& entry) {
        std::string packed = entry.raw ? *entry.raw : compress(entry.method, entry.data);
        const std::uint32_t crc = entry.raw
                                      ? entry.crc
                                      : static_cast<std::uint32_t>(crc32(
                                            0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                            static_cast<uInt>(entry.data.size())));
        const std::uint32_t size =
            entry.raw ? entry.declared_size : static_cast<std::uint32_t>(entry.data.size());
        const auto flags = static_cast<std::uint16_t>(entry.flags | (entry.encrypted ? 1 : 0));
        const auto method =
            entry.raw_method != 0 ? entry.raw_method : static_cast<std::uint16_t>(entry.method);
        const std::uint32_t external =
            entry.host == 3 ? entry.mode << 16 : (entry.name.ends_with('/') ? 0x10u : 0x20u);
        const auto extra_size = static_cast<std::uint16_t>(entry.extra.size());
        const std::uint16_t needed = entry.method == Method::zstd    ? 63
                                     : entry.method == Method::bzip2 ? 46
                                                                     : 20;
        const auto offset = static_cast<std::uint32_t>(bytes_.size());
        u32(bytes_, 0x04034b50);
        u16(bytes_, needed);
        u16(bytes_, flags);
        u16(bytes_, method);
        u16(bytes_, 0);
        u16(bytes_, 0x21);
        u32(bytes_, crc);
        u32(bytes_, static_cast<std::uint32_t>(packed.size()));
        u32(bytes_, size);
        u16(bytes_, static_cast<std::uint16_t>(entry.name.size()));
        u16(bytes_, extra_size);
        bytes_ += entry.name;
        bytes_ += entry.extra;
        bytes_ += packed;

        u32(central_, 0x02014b50);
        u16(central_, static_cast<std::uint16_t>(entry.host << 8 | 20));
        u16(central_, needed);
        u16(central_, flags);
        u16(central_, method);
        u16(central_, 0);
        u16(central_, 0x21);
        u32(central_, crc);
        u32(central_, static_cast<std::uint32_t>(packed.size()));
        u32(central_, size);
        u16(central_, static_cast<std::uint16_t>(entry.name.size()));
        u16(central_, extra_size);
        u16(central_, 0);
        u16(central_, 0);
        u16(central_, 0);
        u32(central_, external);
        u32(central_, offset);
        central_ += entry.name;
        central_ += entry.extra;
        ++count_;
    }

    std::string finish() const {
        std::string out = bytes_ + central_;
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, count_);
        u16(out, count_);
        u32(out, static_cast<std::uint32_t>(central_.size()));
        u32(out, static_cast<std::uint32_t>(bytes_.size()));
        u16(out, 0);
        return out;
    }

    void save(const std::string& path) const { std::ofstream(path, std::ios::binary) << finish(); }

private:
    static void u16(std::string& out, std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    }
    static void u32(std::string& out, std::uint32_t v) {
        u16(out, static_cast<std::uint16_t>(v & 0xffff));
        u16(out, static_cast<std::uint16_t>(v >> 16));
    }

    std::string bytes_;
    std::string central_;
    std::uint16_t count_ = 0;
};

// Info-ZIP's Unicode path field for an entry stored under `stored`.
inline std::string unicode_path_field(std::string_view stored, std::string_view utf8) {
    std::string field;
    const auto size = static_cast<std::uint16_t>(5 + utf8.size());
    for (const std::uint32_t v : {0x7075u, static_cast<std::uint32_t>(size)}) {
        field += static_cast<char>(v & 0xff);
        field += static_cast<char>(v >> 8);
    }
    field += '\x01';
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    for (int shift = 0; shift < 32; shift += 8) {
        field += static_cast<char>((crc >> shift) & 0xff);
    }
    field += utf8;
    return field;
}

// A program for this machine as far as the updater can tell: the ELF header of the running
// test made an executable with one loaded segment, the whole file, then `tail`.
inline std::string elf_program(std::string_view tail) {
    ElfW(Ehdr) header{};
    std::ifstream("/proc/self/exe", std::ios::binary)
        .read(reinterpret_cast<char*>(&header), sizeof header);
    constexpr std::uint64_t kBase = 0x400000;
    const std::size_t size = sizeof header + sizeof(ElfW(Phdr)) + tail.size();
    header.e_type = ET_EXEC;
    header.e_entry = kBase + sizeof header + sizeof(ElfW(Phdr));
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 1;
    header.e_shoff = 0;
    header.e_shentsize = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    ElfW(Phdr) segment{};
    segment.p_type = PT_LOAD;
    segment.p_flags = PF_R | PF_X;
    segment.p_vaddr = segment.p_paddr = kBase;
    segment.p_filesz = segment.p_memsz = size;
    segment.p_align = 0x1000;
    std::string out(reinterpret_cast<const char*>(&header), sizeof header);
    out.append(reinterpret_cast<const char*>(&segment), sizeof segment);
    out += tail;
    return out;
}

inline std::string zip(const std::vector<Entry>& entries) {
    Writer writer;
    for (const Entry& entry : entries) {
        writer.add(entry);
    }
    return writer.finish();
}

}  // namespace vozor::testzip
