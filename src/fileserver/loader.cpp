// Loading an indexed file from COBOL record files, and dumping it.
#include "fileserver/loader.h"

#include "fileserver/xfd_reader.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brindle {

namespace {

// Reads the whole file into memory as raw bytes. The error names only the path, not the cause.
bool readWhole(const std::string& path, std::string& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Removes the storage file together with the side files of the same name. unlink failures are
// ignored, so names that do not exist are no error.
void removeStorage(const std::string& path)
{
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        ::unlink((path + side).c_str());
}

const char* statusText(Status s)
{
    switch (s) {
    case kDuplicateKey: return "duplicate key";
    case kBadRecordSize: return "wrong record size";
    default: return "storage error";
    }
}

} // namespace

// The dictionary is parsed before the data is read, so a bad dictionary fails without reading a
// large record file. lstat also treats a symbolic link at the target name as an existing file.
long long loadFile(
    const Root& root, const LoadRequest& request, const StorageOptions& options, std::string& error)
{
    std::string text;
    if (!readWhole(request.dictionary, text, error))
        return -1;
    XfdSummary xfd;
    if (!parseXfd(text, xfd, error))
        return -1;
    std::string data;
    if (!readWhole(request.data, data, error))
        return -1;
    std::string path;
    if (Status s = root.resolve(request.name, path); s != kOk) {
        error = "cannot create " + request.name + ": " +
            (s == kFileNotFound ? "its directory does not exist" : "the name is not allowed");
        return -1;
    }
    struct stat sb;
    if (lstat(path.c_str(), &sb) == 0) {
        error = request.name + " exists already";
        return -1;
    }
    // Built under a temporary name and moved into place only when complete.
    const std::string temp = path + ".loading-" + std::to_string(getpid());
    // Clears anything left under this temporary name by an earlier load from a process with the
    // same pid.
    removeStorage(temp);
    int code = 0;
    if (StorageFile::create(temp, xfd.layout, options, code) != kOk) {
        error = "cannot create " + temp + " (storage code " + std::to_string(code) + ")";
        return -1;
    }
    long long count = 0;
    {
        Status s;
        auto file = StorageFile::open(temp, options, s, code);
        if (!file || file->begin() != kOk) {
            error = "cannot open " + temp;
            removeStorage(temp);
            return -1;
        }
        const std::uint32_t size = xfd.layout.maxSize;
        std::vector<std::uint8_t> record;
        std::size_t at = 0;
        // count rises before each record is cut, so error messages give 1-based record numbers.
        while (at < data.size()) {
            ++count;
            if (request.lineSequential) {
                // A last line with no line feed is still a record, and a line feed that ends the
                // data adds no empty record. For example, "AB\r\nC" with a minimum size of 3 loads
                // "AB " and "C  ". Lines longer than the maximum are left to insert to reject.
                auto nl = data.find('\n', at);
                std::size_t end = nl == std::string::npos ? data.size() : nl;
                std::size_t stop = end;
                if (stop > at && data[stop - 1] == '\r')
                    --stop;
                record.assign(
                    data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(stop));
                // COBOL reads a short line as the record padded with spaces.
                if (record.size() < xfd.layout.minSize)
                    record.resize(xfd.layout.minSize, ' ');
                at = nl == std::string::npos ? data.size() : nl + 1;
            } else {
                // Fixed-size records are exactly maxSize each: 250 bytes with size 100 load two
                // records, then stop at record 3 with "50 bytes left".
                if (data.size() - at < size) {
                    error = "record " + std::to_string(count) + ": wrong record size (" +
                        std::to_string(data.size() - at) + " bytes left, records have " +
                        std::to_string(size) + ")";
                    break;
                }
                record.assign(
                    data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + size));
                at += size;
            }
            s = file->insert(record);
            if (s != kOk) {
                error = "record " + std::to_string(count) + ": " + statusText(s);
                if (s == kBadRecordSize)
                    error += " (" + std::to_string(record.size()) + " bytes; the file takes " +
                        std::to_string(xfd.layout.minSize) + " to " +
                        std::to_string(xfd.layout.maxSize) + ")";
                break;
            }
        }
        // The commit happens only when every record was inserted. After any error nothing is
        // committed and the temporary files are removed below.
        if (error.empty() && file->commit() != kOk)
            error = "cannot commit the loaded records (storage code " +
                std::to_string(file->lastCode()) + ")";
    }
    if (!error.empty()) {
        removeStorage(temp);
        return -1;
    }
    // link() refuses to replace a file that appeared meanwhile.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        error = request.name + " exists already";
        removeStorage(temp);
        return -1;
    }
    // The loaded file stays reachable under its final name through the link, so removing the
    // temporary names keeps it.
    removeStorage(temp);
    return count;
}

// Opens with default StorageOptions. It walks key keyNo from the first record, each step asking
// for the record after the last key and sequence number, so records sharing a key value follow in
// sequence order.
long long dumpFile(const Root& root, const std::string& name, std::size_t keyNo,
    bool lineSequential, std::FILE* out, std::string& error)
{
    std::string path;
    if (root.resolve(name, path) != kOk) {
        error = "the name " + name + " is not allowed";
        return -1;
    }
    Status s;
    int code = 0;
    StorageOptions options;
    auto file = StorageFile::open(path, options, s, code);
    if (!file) {
        error = s == kFileNotFound ? name + " not found"
                                   : "cannot open " + name + " as an indexed file";
        return -1;
    }
    if (keyNo >= file->layout().keys.size()) {
        error = "the file has " + std::to_string(file->layout().keys.size()) + " keys";
        return -1;
    }
    long long count = 0;
    FoundRecord rec;
    s = file->find(keyNo, Seek::First, {}, 0, rec);
    while (s == kOk) {
        if (std::fwrite(rec.data.data(), 1, rec.data.size(), out) != rec.data.size() ||
            (lineSequential && std::fputc('\n', out) == EOF)) {
            error = "write error";
            return -1;
        }
        ++count;
        // The key is copied because rec is also the output of the next find and is overwritten by
        // that call.
        std::string key = rec.key;
        s = file->find(keyNo, Seek::After, key, rec.seq, rec);
    }
    // The walk ends normally with kNoRecord; any other status stops it as a storage error.
    if (s != kNoRecord) {
        error = "storage error " + std::to_string(file->lastCode());
        return -1;
    }
    // Output is flushed so that a buffered write failure still turns the result into -1.
    return std::fflush(out) == 0 ? count : -1;
}

} // namespace brindle
