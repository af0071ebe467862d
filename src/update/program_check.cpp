#include "update/program_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "update/folders.h"

namespace vozor::update {
namespace {

// The ELF identity of a program file: class, byte order and machine.
struct ElfIdentity {
    unsigned char elf_class = 0;
    unsigned char byte_order = 0;
    std::uint16_t machine = 0;

    bool operator==(const ElfIdentity&) const = default;
};

// The machine this build is for; 0 where it is not known here, which matches no program.
constexpr std::uint16_t kBuildMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__) || defined(__powerpc__)
    sizeof(void*) == 8 ? EM_PPC64 : EM_PPC;
#elif defined(__s390x__)
    EM_S390;
#elif defined(__loongarch__)
    EM_LOONGARCH;
#else
    EM_NONE;
#endif

constexpr ElfIdentity kBuildIdentity{
    sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32,
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB, kBuildMachine};

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// The identity of the running program, read from its file; the build's when that cannot
// be read.
ElfIdentity own_identity(const std::filesystem::path& own_program) {
    Fd file{::open(own_program.c_str(), O_RDONLY | O_CLOEXEC)};
    ElfHeader header{};
    if (file.fd < 0 || !platform::read_all_at(file.fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return kBuildIdentity;
    }
    return {header.e_ident[EI_CLASS], header.e_ident[EI_DATA], header.e_machine};
}

// Whether [offset, offset + size) lies inside a file of `file_size` bytes.
bool inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    return size <= file_size && offset <= file_size - size;
}

// Why the file is no program that runs here as `own` does; empty when it is one.
std::string why_no_program(const std::filesystem::path& path, const ElfIdentity& own) {
    constexpr std::string_view kDamaged = "файл поврежден или обрезан";
    Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return "это не файл ELF";
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size == 0) {
        return "файл пуст";
    }
    unsigned char ident[EI_NIDENT] = {};
    if (!platform::read_all_at(file.fd, ident, sizeof ident, 0) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_VERSION] != EV_CURRENT) {
        return "это не файл ELF";
    }
    // Only the build's own class and byte order can be read further; `own` has them unless
    // the running program is not what this build made.
    if (ident[EI_CLASS] != own.elf_class || ident[EI_DATA] != own.byte_order ||
        own.elf_class != kBuildIdentity.elf_class || own.byte_order != kBuildIdentity.byte_order) {
        return "программа для другой архитектуры";
    }
    ElfHeader header{};
    if (!platform::read_all_at(file.fd, &header, sizeof header, 0)) {
        return std::string(kDamaged);
    }
    if (header.e_machine != own.machine || own.machine == EM_NONE) {
        return "программа для другой архитектуры";
    }
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
        return "это не исполняемый файл";
    }
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum == PN_XNUM ||
        !inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), size)) {
        return std::string(kDamaged);
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!platform::read_all_at(file.fd, segments.data(), segments.size() * sizeof(ProgramHeader),
                               header.e_phoff)) {
        return std::string(kDamaged);
    }
    bool loaded = false;
    bool interpreter = false;
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_INTERP) {
            continue;
        }
        if ((segment.p_filesz > 0 && !inside(segment.p_offset, segment.p_filesz, size)) ||
            (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)) {
            return std::string(kDamaged);
        }
        loaded = loaded || segment.p_type == PT_LOAD;
        interpreter = interpreter || segment.p_type == PT_INTERP;
    }
    if (!loaded) {
        return std::string(kDamaged);
    }
    if (header.e_type == ET_DYN && !interpreter) {
        return "это библиотека, а не программа";
    }
    if (header.e_entry == 0) {
        return "нет точки входа";
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_program(const std::filesystem::path& file,
                                               const std::string& executable_name,
                                               const std::filesystem::path& own_program) {
    const std::string why = why_no_program(file, own_identity(own_program));
    if (why.empty()) {
        return {};
    }
    return std::unexpected("Не удалось подготовить обновление: " + lossy_utf8(executable_name) +
                           " в пакете — не программа для этой системы: " + why);
}

}  // namespace vozor::update
