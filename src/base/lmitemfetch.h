// Getting package files to where the installation or the layout needs them: for each list
// entry its cabinet fetched, unpacked and the file it holds checked against the list, three
// attempts in all. Several transfers run at once while finished cabinets are unpacked. Shared
// by the install engine and the layout writer; log lines carry the caller's name.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "pblib/common/ccabfilelist.h"

// What a fetch asks of whoever runs it.
class ItemFetchHost {
public:
    // A cancel checkpoint: may wait while the run is paused; true when it is cancelled. Asked
    // at least every tenth of a second, also from the thread that unpacks.
    virtual bool FetchCancelled() = 0;
    // The transfer of the front entry (see below), once its size is known.
    virtual void OnFetchProgress(const wchar_t *fileName, double total, double now) = 0;
    // The front moves in list order: index is the first entry not fetched yet, the entry count
    // once all are. Called with 0 before anything starts.
    virtual void OnFetchFront(size_t index) { (void)index; }

protected:
    ~ItemFetchHost() = default;
};

// One transfer of url into path, paused and cancelled through host's checkpoint as the fetches
// are: 1 for a completed transfer answered with 200, -1 for a 404 of an optional file, 0 (logged
// under who) otherwise, cancelled included.
int DownloadPackageFile(const std::string &url, const std::wstring &path, bool optional, ItemFetchHost &host,
                        const char *who);

struct ItemPlan {
    std::string url;           // the cabinet's URL; empty when the cabinet already lies at cabinet
    std::string utf8Url;       // its URL with the name in UTF-8, tried after a 404; may be empty
    std::wstring cabinet;       // where the cabinet is downloaded to, or lies (in a layout)
    std::wstring unpackFolder;  // where it unpacks: the file lands there under its name part
};

enum class FetchResult { Fetched, Failed, Cancelled };

// Every entry's cabinet fetched as planned (plans[i] for items[i]), unpacked and its file
// checked. A failed transfer or a file that is not the one the list names uses up one of the
// entry's three attempts; an unpacking that fails three times fails the entry at once. A cut
// transfer goes on where it stopped when the server allows. A name outside ASCII that the
// server does not know in code page 936 (404) is asked for once more in UTF-8, as object stores
// keep names; the log says which form worked. Failed: failedIndex (if given) names the entry.
FetchResult FetchItems(const std::vector<FileItem> &items, const std::vector<ItemPlan> &plans, ItemFetchHost &host,
                       const char *who, size_t *failedIndex);
FetchResult FetchItem(const FileItem &item, const ItemPlan &plan, ItemFetchHost &host, const char *who);

// Whether the unpacked file is the one the list names: its size, and its SHA-256 when the
// package has checksums. Logs a mismatch under who.
bool VerifyItemFile(const FileItem &item, const std::wstring &file, const char *who);

// A cabinet that holds the entry's file as the list names it, checked by unpacking it into
// scratchFolder (the unpacked file is deleted again). Logs why not under who.
bool CabinetHoldsItem(const FileItem &item, const std::wstring &cabinet, const std::wstring &scratchFolder,
                      const char *who);
