// Unpacks Microsoft cabinet files with the system's File Decompression Interface (Cabinet.dll).
#pragma once

#include <functional>
#include <string>

class CCabinet {
public:
    virtual ~CCabinet() = default;

    // Asked before every block is read; true stops the extraction, which then fails.
    void SetCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // Extracts every file of the cabinet into destFolder (empty: the cabinet's own folder).
    // 1 when every file was extracted. Entry names are UTF-8 when the cabinet says so, else
    // code page 936, the packages' own; names that would leave destFolder fail the extraction.
    // Paths of any length: long ones are opened in the "\\?\" form.
    int ExtractFiles(const std::wstring &cabPath, const std::wstring &destFolder);

private:
    std::function<bool()> m_cancelled;
};
