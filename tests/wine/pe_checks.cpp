#include "tests/wine/pe_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/wine_host.h"

static std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void* ReplaceImport(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return nullptr;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        if (Lower(reinterpret_cast<char*>(base + import->Name)) != Lower(dll)) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
            DWORD access;
            VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &access);
            void* before = reinterpret_cast<void*>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<uintptr_t>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(void*), access, &access);
            return before;
        }
    }
    return nullptr;
}

// A PE file read whole, with its parts found by relative virtual address. Every read is bounds
// checked: a part that lies outside the file reads as null.
struct PeFile {
    std::vector<uint8_t> bytes;
    const IMAGE_SECTION_HEADER* sections = nullptr;
    int sectionCount = 0;

    template <class T> const T* At(size_t offset, size_t count = 1) const {
        if (offset > bytes.size() || count > (bytes.size() - offset) / sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(bytes.data() + offset);
    }
    template <class T> const T* AtRva(uint32_t rva, size_t count = 1) const {
        for (int i = 0; i < sectionCount; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.SizeOfRawData)
                return At<T>(s.PointerToRawData + (rva - s.VirtualAddress), count);
        }
        return nullptr;
    }
    std::string TextAtRva(uint32_t rva) const {
        std::string text;
        for (const char* c = AtRva<char>(rva); c && *c; c = AtRva<char>(++rva))
            text += *c;
        return text;
    }
};

static bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
    return true;
}

static std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

void CheckPluginFile(const char* path, uint16_t machine) {
    PeFile pe;
    CHECK(ReadWholeFile(path, pe.bytes));
    const IMAGE_DOS_HEADER* dos = pe.At<IMAGE_DOS_HEADER>(0);
    CHECK(dos && dos->e_magic == IMAGE_DOS_SIGNATURE);
    if (!dos) return;
    const DWORD* signature = pe.At<DWORD>(dos->e_lfanew);
    const IMAGE_FILE_HEADER* header = pe.At<IMAGE_FILE_HEADER>(dos->e_lfanew + 4);
    CHECK(signature && *signature == IMAGE_NT_SIGNATURE && header);
    if (!signature || !header) return;
    CHECK_EQ(machine, header->Machine);
    CHECK(header->Characteristics & IMAGE_FILE_DLL);

    // The optional header differs between PE32 and PE32+ only up to its data directories.
    const size_t optional = dos->e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER);
    const WORD* magic = pe.At<WORD>(optional);
    CHECK(magic != nullptr);
    if (!magic) return;
    const bool is32 = *magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    CHECK_EQ(machine == IMAGE_FILE_MACHINE_I386, is32);
    const IMAGE_DATA_DIRECTORY* directories =
        is32 ? pe.At<IMAGE_OPTIONAL_HEADER32>(optional)->DataDirectory
             : pe.At<IMAGE_OPTIONAL_HEADER64>(optional)->DataDirectory;
    pe.sectionCount = header->NumberOfSections;
    pe.sections =
        pe.At<IMAGE_SECTION_HEADER>(optional + header->SizeOfOptionalHeader, pe.sectionCount);
    CHECK(pe.sections != nullptr);
    if (!pe.sections) return;

    std::vector<std::string> exports;
    const auto* exportDirectory =
        pe.AtRva<IMAGE_EXPORT_DIRECTORY>(directories[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    CHECK(exportDirectory != nullptr);
    if (exportDirectory) {
        const DWORD* names =
            pe.AtRva<DWORD>(exportDirectory->AddressOfNames, exportDirectory->NumberOfNames);
        for (DWORD i = 0; names && i < exportDirectory->NumberOfNames; ++i)
            exports.push_back(pe.TextAtRva(names[i]));
        CHECK_EQ(2u, static_cast<unsigned>(exportDirectory->NumberOfFunctions));
    }
    CHECK_EQ("DllEntryPoint _Orvane", Joined(exports));

    static const char* const kSystemDlls[] = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                              "advapi32.dll", "msvcrt.dll"};
    std::vector<std::string> imports;
    const uint32_t importRva = directories[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (uint32_t i = 0;; ++i) {
        const auto* import =
            pe.AtRva<IMAGE_IMPORT_DESCRIPTOR>(importRva + i * sizeof(IMAGE_IMPORT_DESCRIPTOR));
        if (!import || !import->Name) break;
        imports.push_back(Lower(pe.TextAtRva(import->Name)));
    }
    std::printf("imports: %s\n", Joined(imports).c_str());
    CHECK(!imports.empty());
    for (const std::string& dll : imports)
        if (std::find(std::begin(kSystemDlls), std::end(kSystemDlls), dll) == std::end(kSystemDlls))
            Fail(__FILE__, __LINE__, "imports a DLL that is not the system's: " + dll);
}
