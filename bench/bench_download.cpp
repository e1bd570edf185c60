// Downloads the benchmark files from lmserve with CHttpDownFile, one object per file as the
// engine does, and prints the times and the peak working set. It also times a bare libcurl
// transfer of the big file that keeps nothing: the floor that the platform's sockets and TLS
// set for any downloader in this process.
//   bench_download.exe <server url> <ca file> <out folder> <small file count>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/benchsupport.h"
#include "pblib/common/chttpdownfile.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"

namespace {

size_t Discard(char *, size_t size, size_t count, void *) { return size * count; }

double BareTransferSeconds(const std::string &url)
{
    CURL *handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
    MAGA::ApplyTransferDefaults(handle, url);
    const double start = lmbench::Seconds();
    CURLcode result = curl_easy_perform(handle);
    const double seconds = lmbench::Seconds() - start;
    curl_easy_cleanup(handle);
    return result == CURLE_OK ? seconds : -1;
}

bool Download(const std::string &url, const std::string &path)
{
    MAGA::CHttpDownFile download;
    download._Init(url.c_str(), MAGA::MultiByteToWide(path, CP_ACP));
    return download.StartDown() && download.GetHttpCode() == 200;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: bench_download <server url> <ca file> <out folder> <small file count>\n");
        return 2;
    }
    const std::string url = argv[1], out = argv[3];
    const int smallCount = atoi(argv[4]);
    curl_global_init(CURL_GLOBAL_ALL);
    MAGA::SetTrustedCaFile(argv[2]);

    const double bare = BareTransferSeconds(url + "/bench/big.bin");
    double start = lmbench::Seconds();
    if (!Download(url + "/bench/big.bin", out + "\\big.bin"))
        return 1;
    const double big = lmbench::Seconds() - start;

    start = lmbench::Seconds();
    for (int i = 0; i < smallCount; ++i) {
        char name[32];
        sprintf(name, "%03d.bin", i);
        if (!Download(url + "/bench/small/" + name, out + "\\" + name))
            return 1;
    }
    const double small = lmbench::Seconds() - start;
    printf("big_seconds=%.3f bare_seconds=%.3f small_seconds=%.3f peak_working_set_mib=%.1f\n", big, bare, small,
           lmbench::PeakWorkingSetMiB());
    return 0;
}
