// DataBase::ReadSettings: the per-data-source settings a connection keeps.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "dates/julian.h"
#include "dict/data_base.h"
#include "dict/envir_ini.h"

namespace {

constexpr std::int32_t kValueBuffer = 4096;
constexpr std::int32_t kSubDsnBuffer = 33;
constexpr const char* kBase = "ODBC.INI";

bool IsOem(const std::string& value)
{
    return strcasecmp(value.c_str(), "OEM") == 0 || value == "2";
}

} // namespace

CatalogSettings DataBase::ReadSettings(EnvirIni& ini)
{
    CatalogSettings settings;
    const char* dsnName = dsn.gets();
    const std::string sub = ini.Read(dsnName, "SubDSN", kSubDsnBuffer, kBase);
    settings.subSection.puts(sub.empty() ? dsnName : sub.c_str());
    const char* subName = settings.subSection.gets();

    const std::string replace = ini.Read(dsnName, "Replace", kValueBuffer, kBase);
    if (!replace.empty())
        FillReplace(replace.c_str());

    // Every setting takes its value or its default, so that nothing of an
    // earlier data source stays on a connection handle that is reused. The
    // OEM flag and the cache size also come from the data-source section
    // (SQLConnect reads those first); "Font" can only turn the flag on and
    // a SUB "MaxOpenCache" replaces the earlier value only when present.
    if (IsOem(ini.Read(subName, "Font", kValueBuffer, kBase)))
        oem = true;

    const std::string flags = ini.Read(subName, "CblFlags", kValueBuffer, kBase);
    cblFlags = cblFlagsM = cblFlagsN = false;
    if (flags.find("-Dcm") != std::string::npos) {
        cblFlags = cblFlagsM = true;
    } else if (flags.find("-Dcn") != std::string::npos) {
        cblFlags = cblFlagsN = true;
    } else if (flags.find("-Dci") != std::string::npos) {
        cblFlags = true;
    }

    signedIndex =
        strcasecmp(ini.Read(subName, "SignedIndex", kValueBuffer, kBase).c_str(), "YES") == 0;
    stringsNotNull =
        strcasecmp(ini.Read(subName, "StringsNotNull", kValueBuffer, kBase).c_str(), "YES") == 0;
    // UseIndexes=N reads every table whole and sorts every ORDER BY: the
    // results of key ranges can then be compared with plain scans.
    const std::string indexes = ini.Read(subName, "UseIndexes", kValueBuffer, kBase);
    useIndexes = strcasecmp(indexes.c_str(), "N") != 0 && strcasecmp(indexes.c_str(), "NO") != 0;
    const std::string exact = ini.Read(subName, "ExactNumeric", kValueBuffer, kBase);
    exactNumeric = strcasecmp(exact.c_str(), "Y") == 0 || strcasecmp(exact.c_str(), "YES") == 0;
    const std::string batch = ini.Read(subName, "BatchReads", kValueBuffer, kBase);
    batchReads = kBatchReadsDefault;
    if (strcasecmp(batch.c_str(), "NO") == 0 || strcasecmp(batch.c_str(), "N") == 0) {
        batchReads = 0;
    } else if (!batch.empty() && batch.find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t first = batch.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : batch.substr(first);
        // More than five digits: beyond the cap anyway.
        batchReads =
            digits.size() > 5 ? kBatchReadsMax : std::min(std::stoi(digits), kBatchReadsMax);
    }

    const std::string join = ini.Read(subName, "JoinCache", kValueBuffer, kBase);
    joinCache = kJoinCacheDefault;
    if (strcasecmp(join.c_str(), "NO") == 0 || strcasecmp(join.c_str(), "N") == 0) {
        joinCache = 0;
    } else if (!join.empty() && join.find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t first = join.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : join.substr(first);
        joinCache = digits.size() > 9 ? INT32_MAX : std::stoi(digits);
    }
    const std::string groups = ini.Read(subName, "HashGroups", kValueBuffer, kBase);
    hashGroups = kHashGroupsDefault;
    if (strcasecmp(groups.c_str(), "NO") == 0 || strcasecmp(groups.c_str(), "N") == 0) {
        hashGroups = 0;
    } else if (!groups.empty() && groups.find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t first = groups.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : groups.substr(first);
        hashGroups = digits.size() > 9 ? INT32_MAX : std::stoi(digits);
    }

    const std::string prefix = ini.Read(subName, "FilePrefix", kValueBuffer, kBase);
    FillFilePrefix(prefix.empty() ? "." : prefix.c_str());
    fileSuffix.puts(ini.Read(subName, "FileSuffix", kValueBuffer, kBase).c_str());

    const std::string fileCase = ini.Read(subName, "FileCase", kValueBuffer, kBase);
    settings.fileCase = fileCase == "1" ? 1 : (fileCase == "2" ? 2 : 0);
    settings.readOnlyDefault =
        strcasecmp(ini.Read(subName, "ReadOnly", kValueBuffer, kBase).c_str(), "NO") != 0;

    const std::string base = ini.Read(subName, "JulianBaseDate", kValueBuffer, kBase);
    julianBase = base.empty() ? kDefaultJulianBase : JulianBaseFromText(base.c_str());

    const std::string cache = ini.Read(subName, "MaxOpenCache", kValueBuffer, kBase);
    if (!cache.empty()) {
        const long long n = std::strtoll(cache.c_str(), nullptr, 10);
        maxOpenCache =
            static_cast<std::int32_t>(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
    }
    return settings;
}
