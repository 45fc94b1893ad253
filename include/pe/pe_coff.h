// PE32+ (PE/COFF) image headers as an image loader reads them: the MS-DOS stub
// header, the COFF file header, the PE32+ optional header with its data directories,
// the section table and the base relocation blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Describes a PE32+ file in the order in which a loader walks it. The DOS header's e_lfanew leads
// to the NT headers, whose file header gives the number of sections and the size of the optional
// header, and the section table follows. The data directories then locate further data by address
// in the loaded image, among it the relocation blocks that let the image run at another base. No
// packing is used: the fields fall on their natural alignment, and the assertions hold the sizes
// and key offsets.
inline constexpr uint16_t IMAGE_DOS_SIGNATURE = 0x5A4D;     // "MZ"
inline constexpr uint32_t IMAGE_NT_SIGNATURE = 0x00004550;  // "PE\0\0"
inline constexpr uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
// Check this before reading the optional header any further: 32-bit PE images use another value
// and another layout.
inline constexpr uint16_t IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B;

// When set, the file has no base relocations and must be loaded at its ImageBase.
inline constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
inline constexpr uint16_t IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;

inline constexpr uint16_t IMAGE_SUBSYSTEM_EFI_APPLICATION = 10;
inline constexpr uint16_t IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
inline constexpr uint16_t IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER = 12;

inline constexpr uint32_t IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
// Indexes into DataDirectory, valid only when below the image's NumberOfRvaAndSizes.
inline constexpr uint32_t IMAGE_DIRECTORY_ENTRY_EXCEPTION = 3;
inline constexpr uint32_t IMAGE_DIRECTORY_ENTRY_BASERELOC = 5;

// Section flags are combined: code that can be read and executed has 0x20 + 0x20000000 +
// 0x40000000 = 0x60000020.
inline constexpr uint32_t IMAGE_SCN_CNT_CODE = 0x00000020;
inline constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
inline constexpr uint32_t IMAGE_SCN_CNT_UNINITIALIZED_DATA = 0x00000080;
inline constexpr uint32_t IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
inline constexpr uint32_t IMAGE_SCN_MEM_EXECUTE = 0x20000000;
inline constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
inline constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;

// A padding entry that changes nothing; a loader skips it.
inline constexpr uint16_t IMAGE_REL_BASED_ABSOLUTE = 0;
// Adds the difference between the actual and the preferred base to the 64-bit value at the target.
inline constexpr uint16_t IMAGE_REL_BASED_DIR64 = 10;

struct IMAGE_DOS_HEADER {
  uint16_t e_magic;
  uint16_t e_cblp;
  uint16_t e_cp;
  uint16_t e_crlc;
  uint16_t e_cparhdr;
  uint16_t e_minalloc;
  uint16_t e_maxalloc;
  uint16_t e_ss;
  uint16_t e_sp;
  uint16_t e_csum;
  uint16_t e_ip;
  uint16_t e_cs;
  uint16_t e_lfarlc;
  uint16_t e_ovno;
  uint16_t e_res[4];
  uint16_t e_oemid;
  uint16_t e_oeminfo;
  uint16_t e_res2[10];
  // File offset of the NT headers, counted from the start of this header.
  uint32_t e_lfanew;
};
static_assert(sizeof(IMAGE_DOS_HEADER) == 64);
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == 0x3C);

struct IMAGE_FILE_HEADER {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  // The section table is found through this size, not through sizeof: it starts at e_lfanew + 24 +
  // SizeOfOptionalHeader. With all 16 directories the size is 240, which gives e_lfanew + 264.
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);

struct IMAGE_DATA_DIRECTORY {
  // Relative to the loaded image's base, not an offset in the file.
  uint32_t VirtualAddress;
  uint32_t Size;
};
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8);

struct IMAGE_OPTIONAL_HEADER64 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  // The preferred load address; relocation is needed when the image is placed elsewhere.
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  // May be less than 16, in which case the later elements of DataDirectory are not part of the
  // header. The size in use is 112 + 8 * count, so 6 entries take 160 bytes.
  uint32_t NumberOfRvaAndSizes;
  IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, AddressOfEntryPoint) == 16);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) == 24);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SectionAlignment) == 32);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage) == 56);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem) == 68);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes) == 108);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240);

// The fixed part of the optional header, before the data directories.
inline constexpr size_t IMAGE_OPTIONAL_HEADER64_FIXED_SIZE = offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);

struct IMAGE_NT_HEADERS64 {
  uint32_t Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == 24);
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264);

inline constexpr size_t IMAGE_SIZEOF_SHORT_NAME = 8;

struct IMAGE_SECTION_HEADER {
  // Padded with zeros, but a name of exactly 8 characters has no NUL, so it must not be read as a
  // C string.
  uint8_t Name[IMAGE_SIZEOF_SHORT_NAME];
  // Size in memory. Where it exceeds SizeOfRawData, the loader fills the rest with zeros.
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40);
static_assert(offsetof(IMAGE_SECTION_HEADER, Characteristics) == 36);

// One block of base relocations: the page it applies to, its size with this header,
// then 16-bit entries (type in the top four bits, offset in the page below).
struct IMAGE_BASE_RELOCATION {
  uint32_t VirtualAddress;
  // Counts the 8 header bytes too, so the block holds (SizeOfBlock - 8) / 2 entries and the next
  // block starts SizeOfBlock bytes on. A size of 12 means 2 entries; in a block for page 0x1000,
  // the entry 0xA010 is type 10 at offset 0x010 and patches address 0x1010.
  uint32_t SizeOfBlock;
};
static_assert(sizeof(IMAGE_BASE_RELOCATION) == 8);
