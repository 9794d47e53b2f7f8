#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "import/xlsx/SheetReader.h"
#include "import/xlsx/ZipArchive.h"

namespace varnello::xlsx {

// A run of whole rows of a sheet's XML, parsed in place.
struct RowRun {
    std::vector<char> xml;
    pugi::xml_document doc;  // the rows, as a fragment; its texts point into `xml`
};

// How far the examination of a piece of markup that is not complete yet got, counted from its
// '<', so that it goes on from there once more of the XML is unpacked.
struct MarkupProgress {
    size_t searched = 0;  // where the search for its end goes on
    size_t nameEnd = 0;   // of a tag whose name is complete: where the name ends; else 0
};

// Unpacks a sheet's XML, cuts it after row end tags and parses each run of rows, on a thread
// of its own and a few runs ahead of the reader, so that unpacking and parsing overlap with
// the reading of the cells. The XML is never held whole. Failures of the unpacking or the
// parsing reach the reader in next(), after the runs that came before them.
class RowRuns {
  public:
    RowRuns(ZipArchive::Part& part, const SheetContext& context);
    ~RowRuns();
    RowRuns(const RowRuns&) = delete;
    RowRuns& operator=(const RowRuns&) = delete;

    // The next run in the sheet's order; null after the last.
    std::unique_ptr<RowRun> next();
    // Gives back a run that has been read, so that its memory serves again.
    void recycle(std::unique_ptr<RowRun> run);

    // The bytes that the search for row ends and the parses have gone over, for a check that
    // every byte of the XML is gone over a few times at most, however the XML is cut. Read it
    // once next() has given null or failed.
    uint64_t bytesScanned() const { return scanned_; }

  private:
    void produce();
    enum class QuickCut { None, Done, Stopped };

    void cutRuns();
    QuickCut quickCut();
    size_t lastRowEnd(size_t from);
    void fill();
    bool emit(size_t cut);
    std::unique_ptr<RowRun> parse(size_t cut, pugi::xml_parse_result& result);
    bool queue(std::unique_ptr<RowRun> run, size_t cut);

    ZipArchive::Part& part_;
    const SheetContext& context_;

    // The producer's buffer of unpacked XML.
    std::vector<char> buf_;
    size_t begin_ = 0;   // the first byte not handed on yet
    size_t scan_ = 0;    // the first byte not scanned yet
    size_t end_ = 0;     // the end of what is unpacked
    size_t offset_ = 0;  // the part's offset of buf_[0]
    bool eof_ = false;
    std::unique_ptr<RowRun> failed_;  // the last run that did not parse, to serve again
    MarkupProgress progress_;         // of the markup at scan_, when it is not complete
    uint64_t quickSeen_ = 0;          // the part's offset up to which quickCut has looked
    bool quickFailed_ = false;        // the run from begin_ did not parse at a quick cut
    uint64_t scanned_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RowRun>> ready_;
    std::vector<std::unique_ptr<RowRun>> spare_;
    bool ended_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

// The message of a damaged sheet: its name, its part and what is wrong.
std::string sheetDamaged(const SheetContext& context, std::string_view what);

}  // namespace varnello::xlsx
