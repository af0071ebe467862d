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
    std::string local_extra;       // more extra fields, in the local header only
    std::uint16_t raw_method = 0;  // a method number of its own instead of `method`
    // Raw compressed bytes, CRC and declared size instead of compressing `data`.
    std::optional<std::string> raw;
    std::uint32_t crc = 0;
    std::uint32_t declared_size = 0;
    // An uncompressed size declared through a Zip64 field in both headers instead.
    std::optional<std::uint64_t> zip64_size;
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

inline void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v & 0xffffffff));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// An end of central directory record.
inline std::string end_record(std::uint16_t entries, std::uint32_t directory_size,
                              std::uint32_t directory_offset, std::uint16_t comment_size = 0) {
    std::string out;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries);
    put16(out, entries);
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, comment_size);
    return out;
}

// A Zip64 end of central directory record.
inline std::string zip64_end_record(std::uint64_t entries, std::uint64_t directory_size,
                                    std::uint64_t directory_offset) {
    std::string out;
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 0x031e);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries);
    put64(out, entries);
    put64(out, directory_size);
    put64(out, directory_offset);
    return out;
}

// The Zip64 locator of a Zip64 end record at `record_offset`.
inline std::string zip64_locator(std::uint64_t record_offset) {
    std::string out;
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
    return out;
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
        std::uint32_t size =
            entry.raw ? entry.declared_size : static_cast<std::uint32_t>(entry.data.size());
        std::string extra = entry.extra;
        if (entry.zip64_size) {
            size = 0xffffffff;
            put16(extra, 0x0001);
            put16(extra, 8);
            put64(extra, *entry.zip64_size);
        }
        const auto flags = static_cast<std::uint16_t>(entry.flags | (entry.encrypted ? 1 : 0));
        const auto method =
            entry.raw_method != 0 ? entry.raw_method : static_cast<std::uint16_t>(entry.method);
        const std::uint32_t external =
            entry.host == 3 ? entry.mode << 16 : (entry.name.ends_with('/') ? 0x10u : 0x20u);
        const std::uint16_t needed = entry.method == Method::zstd    ? 63
                                     : entry.method == Method::bzip2 ? 46
                                                                     : 20;
        // The fields both headers share, from "version needed" to the name's size.
        const auto shared = [&](std::string& out) {
            put16(out, needed);
            put16(out, flags);
            put16(out, method);
            put16(out, 0);
            put16(out, 0x21);
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(packed.size()));
            put32(out, size);
            put16(out, static_cast<std::uint16_t>(entry.name.size()));
        };
        const auto offset = static_cast<std::uint32_t>(bytes_.size());
        put32(bytes_, 0x04034b50);
        shared(bytes_);
        put16(bytes_, static_cast<std::uint16_t>(extra.size() + entry.local_extra.size()));
        bytes_ += entry.name;
        bytes_ += extra;
        bytes_ += entry.local_extra;
        bytes_ += packed;

        std::string& record = records_.emplace_back();
        put32(record, 0x02014b50);
        put16(record, static_cast<std::uint16_t>(entry.host << 8 | 20));
        shared(record);
        put16(record, static_cast<std::uint16_t>(extra.size()));
        put16(record, 0);
        put16(record, 0);
        put16(record, 0);
        put32(record, external);
        put32(record, offset);
        record += entry.name;
        record += extra;
    }

    // The local headers with their data, as written so far.
    const std::string& local() const { return bytes_; }
    // The directory record of the `index`th entry added.
    const std::string& record(std::size_t index) const { return records_.at(index); }

    std::string finish(std::string_view comment = {}) const {
        std::string central;
        for (const std::string& record : records_) {
            central += record;
        }
        return bytes_ + central +
               end_record(static_cast<std::uint16_t>(records_.size()),
                          static_cast<std::uint32_t>(central.size()),
                          static_cast<std::uint32_t>(bytes_.size()),
                          static_cast<std::uint16_t>(comment.size())) +
               std::string(comment);
    }

    void save(const std::string& path) const { std::ofstream(path, std::ios::binary) << finish(); }

private:
    std::string bytes_;
    std::vector<std::string> records_;
};

// Info-ZIP's Unicode path field for an entry stored under `stored`.
inline std::string unicode_path_field(std::string_view stored, std::string_view utf8) {
    std::string field;
    put16(field, 0x7075);
    put16(field, static_cast<std::uint16_t>(5 + utf8.size()));
    field += '\x01';
    put32(field, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored.data()),
                                                  static_cast<uInt>(stored.size()))));
    field += utf8;
    return field;
}

// The extra field some writers put in a local header to give the entry's Unix mode there
// too, as "version made by" (Unix) and the external attributes.
inline std::string local_mode_field(std::uint32_t mode) {
    std::string field;
    put16(field, 0x6c78);
    put16(field, 7);
    field += '\x05';
    put16(field, 0x0314);
    put32(field, mode << 16);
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
