// Times the payload write-out of a built BrambleUpd.exe against a plain copy of the same files on
// the same disk.
//   bench_writeout <BrambleUpd.exe> <payload folder> <work folder> [rounds]
// Each round writes the fifteen entries from the executable's mapped image (as the package does)
// into fresh folders, then copies the payload folder's fifteen files with CopyFileA into another
// fresh folder, and once more flushing each copied file to disk as the write-out does. Prints the
// best and the median round of each and their ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Payload.h"
#include "app/PayloadResources.h"
#include "support/AnsiText.h"
#include "support/Failure.h"
#include "support/TessCommon.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void MakeFolder(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw Failure::FromLastError(FromAnsi(path));
    }
}

void EmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::string file = folder + "\\" + found.cFileName;
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_writeout <BrambleUpd.exe> <payload folder> <work folder> [rounds]\n");
        return 2;
    }
    const std::string payloadFolder = argv[2];
    const std::string work = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
    try {
        const HMODULE package =
            LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (package == nullptr) {
            throw Failure::FromLastError(FromAnsi(argv[1]));
        }
        // The file names, from the package's own strings.
        std::vector<std::string> names;
        unsigned long long bytes = 0;
        for (int16_t number = kFirstPayloadEntry; number <= kLastPayloadEntry; ++number) {
            const std::wstring text = LoadPayloadString(package, number);
            names.push_back(ToAnsi(text.substr(text.find(L',') + 1)));
            bytes += LoadPayloadContent(package, number).size();
        }
        MakeFolder(work);
        const std::string app = work + "\\app", sys = work + "\\sys", win = work + "\\win", copy = work + "\\copy";
        for (const std::string& folder : {app, sys, win, copy}) {
            MakeFolder(folder);
        }
        std::vector<double> writeOut, plainCopy, flushedCopy;
        for (int round = 0; round < rounds; ++round) {
            for (const std::string& folder : {app, sys, win, copy}) {
                EmptyFolder(folder);
            }
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            WritePayload(package, FromAnsi(app + "\\"), PayloadFolders{FromAnsi(sys + "\\"), FromAnsi(win + "\\")});
            QueryPerformanceCounter(&end);
            writeOut.push_back(Seconds(start, end));

            QueryPerformanceCounter(&start);
            for (const std::string& name : names) {
                if (!CopyFileA((payloadFolder + "\\" + name).c_str(), (copy + "\\" + name).c_str(), FALSE)) {
                    throw Failure::FromLastError(FromAnsi(name));
                }
            }
            QueryPerformanceCounter(&end);
            plainCopy.push_back(Seconds(start, end));

            // The write-out puts each file on disk before it replaces the old one; the same for the
            // copy.
            EmptyFolder(copy);
            QueryPerformanceCounter(&start);
            for (const std::string& name : names) {
                const std::string target = copy + "\\" + name;
                if (!CopyFileA((payloadFolder + "\\" + name).c_str(), target.c_str(), FALSE)) {
                    throw Failure::FromLastError(FromAnsi(name));
                }
                const HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) {
                    throw Failure::FromLastError(FromAnsi(name));
                }
                CloseHandle(file);
            }
            QueryPerformanceCounter(&end);
            flushedCopy.push_back(Seconds(start, end));
        }
        for (const std::string& folder : {app, sys, win, copy}) {
            EmptyFolder(folder);
            RemoveDirectoryA(folder.c_str());
        }
        FreeLibrary(package);
        // The best round is the one least disturbed by other work on the machine; the median shows
        // the spread.
        const double w = *std::min_element(writeOut.begin(), writeOut.end());
        const double c = *std::min_element(plainCopy.begin(), plainCopy.end());
        std::printf("write-out of the 15 entries (%llu bytes): best %.1f ms, median %.1f ms of %d rounds\n", bytes,
                    w * 1000, Median(writeOut) * 1000, rounds);
        std::printf("plain copy of the same files:            best %.1f ms, median %.1f ms of %d rounds\n", c * 1000,
                    Median(plainCopy) * 1000, rounds);
        const double f = *std::min_element(flushedCopy.begin(), flushedCopy.end());
        std::printf("copy with each file flushed to disk:     best %.1f ms, median %.1f ms of %d rounds\n", f * 1000,
                    Median(flushedCopy) * 1000, rounds);
        std::printf("write-out / plain copy ratio: %.2f best to best, %.2f median to median (target: at most 1.10)\n",
                    w / c, Median(writeOut) / Median(plainCopy));
        std::printf("write-out / flushed copy ratio: %.2f best to best, %.2f median to median\n", w / f,
                    Median(writeOut) / Median(flushedCopy));
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_writeout: %s\n", ToAnsi(failure.Description()).c_str());
        return 1;
    }
}
