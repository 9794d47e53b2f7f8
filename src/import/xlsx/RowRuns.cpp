#include "import/xlsx/RowRuns.h"

#include <algorithm>
#include <cstring>

#include "common/Error.h"
#include "import/xlsx/XmlText.h"

namespace varnello::xlsx {

namespace {

constexpr size_t kReadSize = size_t{1} << 16;
constexpr size_t kRunsAhead = 2;
// A value's text is kept in its element rather than in a node of its own: a third fewer
// nodes to make and to walk.
constexpr unsigned kRunFlags = pugi::parse_escapes | pugi::parse_cdata |
                               pugi::parse_ws_pcdata_single | pugi::parse_eol |
                               pugi::parse_fragment | pugi::parse_embed_pcdata;

// What a piece of markup is, for cutting the sheet's XML between rows.
enum class Markup { Incomplete, Other, StartSheetData, EndRow, EndSheetData };

// Examines the markup that starts at p ('<'); `after` is where the scan goes on. Comments,
// CDATA sections and processing instructions are passed over whole, so that what they hold is
// never taken for a tag. Markup that is not complete yet keeps in `progress` how far it was
// examined, and the next examination of it, once more is unpacked, goes on from there; the
// bytes examined are added to `examined`.
Markup examine(const char* p, const char* end, const char*& after, MarkupProgress& progress,
               uint64_t& examined) {
    const std::string_view rest(p, static_cast<size_t>(end - p));
    const auto skipTo = [&](size_t from, std::string_view terminator) {
        from = std::max(from, progress.searched);
        const size_t at = rest.find(terminator, from);
        if (at == std::string_view::npos) {
            // The terminator may begin in the last bytes, and end in those still to come.
            progress.searched = std::max(from, rest.size() - (terminator.size() - 1));
            examined += rest.size() - std::min(from, rest.size());
            return Markup::Incomplete;
        }
        examined += at + terminator.size() - from;
        after = p + at + terminator.size();
        return Markup::Other;
    };
    if (rest.size() < 2) return Markup::Incomplete;
    if (rest[1] == '!') {
        if (rest.size() < 9) return Markup::Incomplete;
        if (rest.starts_with("<!--")) return skipTo(4, "-->");
        if (rest.starts_with("<![CDATA[")) return skipTo(9, "]]>");
        return skipTo(2, ">");
    }
    if (rest[1] == '?') return skipTo(2, "?>");
    const bool endTag = rest[1] == '/';
    const size_t nameStart = endTag ? 2 : 1;
    size_t nameEnd = progress.nameEnd;
    if (nameEnd == 0) {
        nameEnd = std::max(nameStart, progress.searched);
        const size_t from = nameEnd;
        while (nameEnd < rest.size() && !isXmlSpace(rest[nameEnd]) && rest[nameEnd] != '>' &&
               rest[nameEnd] != '/') {
            ++nameEnd;
        }
        examined += nameEnd - from;
        if (nameEnd == rest.size()) {
            progress.searched = nameEnd;
            return Markup::Incomplete;
        }
    }
    std::string_view full = rest.substr(nameStart, nameEnd - nameStart);
    if (const size_t colon = full.find(':'); colon != std::string_view::npos) {
        full.remove_prefix(colon + 1);
    }
    const bool wanted = endTag ? (full == "row" || full == "sheetData") : full == "sheetData";
    if (!wanted) {
        after = p + nameEnd;
        return Markup::Other;
    }
    const size_t from = std::max(nameEnd, progress.searched);
    const void* gt = std::memchr(p + from, '>', rest.size() - from);
    if (!gt) {
        examined += rest.size() - from;
        progress = {rest.size(), nameEnd};
        return Markup::Incomplete;
    }
    after = static_cast<const char*>(gt) + 1;
    examined += static_cast<size_t>(after - (p + from));
    if (!endTag) return Markup::StartSheetData;
    return full == "row" ? Markup::EndRow : Markup::EndSheetData;
}

}  // namespace

std::string sheetDamaged(const SheetContext& context, std::string_view what) {
    return formatMessage("the workbook is damaged (sheet \"%s\", %s: %s)",
                         {context.sheetName, context.partName, what});
}

RowRuns::RowRuns(ZipArchive::Part& part, const SheetContext& context)
    : part_(part), context_(context), thread_([this] { produce(); }) {}

RowRuns::~RowRuns() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<RowRun> RowRuns::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || ended_ || error_; });
    if (ready_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return nullptr;
    }
    std::unique_ptr<RowRun> run = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return run;
}

void RowRuns::recycle(std::unique_ptr<RowRun> run) {
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(run));
}

void RowRuns::produce() {
    try {
        cutRuns();
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
    changed_.notify_all();
}

// Scans the XML as it unpacks: the head before <sheetData> is passed over, and everything up
// to the last row end tag seen is handed on as a run.
void RowRuns::cutRuns() {
    bool inRows = false;
    size_t lastCut = 0;
    while (true) {
        bool cut = false;
        if (inRows && !eof_) {
            switch (quickCut()) {
                case QuickCut::Done:
                    cut = true;
                    break;
                case QuickCut::Stopped:
                    return;
                case QuickCut::None:
                    break;
            }
        }
        if (!cut) {
            char* base = buf_.data();
            while (scan_ < end_) {
                const void* lt = std::memchr(base + scan_, '<', end_ - scan_);
                if (!lt) {
                    scanned_ += end_ - scan_;
                    scan_ = end_;
                    break;
                }
                const char* at = static_cast<const char*>(lt);
                scanned_ += static_cast<size_t>(at - (base + scan_));
                const char* after = nullptr;
                const Markup markup = examine(at, base + end_, after, progress_, scanned_);
                if (markup == Markup::Incomplete) {
                    scan_ = static_cast<size_t>(at - base);
                    break;
                }
                progress_ = {};
                scan_ = static_cast<size_t>(after - base);
                if (!inRows) {
                    if (markup != Markup::StartSheetData) continue;
                    if (after[-2] == '/') return;  // <sheetData/>
                    inRows = true;
                    begin_ = lastCut = scan_;
                } else if (markup == Markup::EndRow) {
                    lastCut = scan_;
                } else if (markup == Markup::EndSheetData) {
                    emit(static_cast<size_t>(at - base));
                    return;
                }
            }
            if (!inRows) {
                begin_ = scan_;  // the head before the cells is not kept
            } else if (lastCut > begin_ && !emit(lastCut)) {
                return;
            }
        }
        if (eof_) {
            throw Error(
                sheetDamaged(context_, inRows ? "its XML ends early" : "it holds no cell data"));
        }
        if (end_ - begin_ > context_.limits.maxRowBytes) {
            throw Error(sheetDamaged(context_, "a row's XML is larger than the limit"));
        }
        fill();
        lastCut = begin_;
    }
}

// Where the last "</row>" or "</prefix:row>" from `from` to end_ ends; 0 when there is none.
size_t RowRuns::lastRowEnd(size_t from) {
    scanned_ += end_ - std::min(from, end_);
    const char* text = buf_.data();
    for (size_t at = end_; at >= from + 6; --at) {
        const size_t gt = at - 1;
        if (text[gt] != '>' || text[gt - 1] != 'w' || text[gt - 2] != 'o' || text[gt - 3] != 'r') {
            continue;
        }
        size_t slash = gt - 4;
        if (text[slash] == ':') {
            while (slash > from && text[slash - 1] != '/' && text[slash - 1] != '<' &&
                   !isXmlSpace(text[slash - 1])) {
                --slash;
            }
            if (slash == from) return 0;
            --slash;
        }
        if (slash > from && text[slash] == '/' && text[slash - 1] == '<') return at;
    }
    return 0;
}

// The scan of every tag costs as much as the parse. Within the rows, a '<' outside comments,
// CDATA sections and processing instructions always starts a tag, so the last "</row>" (or
// "</prefix:row>") of what is unpacked ends a row unless it lies inside one of those; and then
// the run cannot parse, since it would end inside them. So the run up to the last row end tag
// is parsed at once, and only when that fails, or when there is no such tag, are the tags
// scanned one by one. The search goes over what it has not seen before (and the length of a
// tag back), and after a failed parse no run is parsed again this way until the tags scanned
// one by one have handed on the rows before it: so no byte is searched or parsed over and over
// while an unfinished comment, CDATA section or tag keeps the rows from being cut.
RowRuns::QuickCut RowRuns::quickCut() {
    if (quickFailed_) return QuickCut::None;
    constexpr size_t kRowEndTag = 6;  // "</row>"
    const size_t seen = quickSeen_ > offset_ + kRowEndTag
                            ? static_cast<size_t>(quickSeen_ - offset_ - kRowEndTag)
                            : 0;
    const size_t cut = lastRowEnd(std::max({scan_, begin_, seen}));
    quickSeen_ = offset_ + end_;
    if (cut <= begin_) return QuickCut::None;
    pugi::xml_parse_result result;
    std::unique_ptr<RowRun> run = parse(cut, result);
    if (!run) {
        quickFailed_ = true;
        return QuickCut::None;
    }
    scan_ = cut;
    progress_ = {};
    return queue(std::move(run), cut) ? QuickCut::Done : QuickCut::Stopped;
}

// Unpacks more of the part behind what is not handed on yet.
void RowRuns::fill() {
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        offset_ += begin_;
        scan_ -= begin_;
        end_ -= begin_;
        begin_ = 0;
    }
    // At least as much again as is held, so that a long row costs linear time to gather.
    const size_t room = std::max(kReadSize, end_);
    if (buf_.size() - end_ < room) buf_.resize(end_ + room);
    const size_t got = part_.read(buf_.data() + end_, buf_.size() - end_);
    end_ += got;
    eof_ = got == 0;
}

// Parses the rows from begin_ to `cut` as a run and queues it for the reader; false when the
// reader has gone.
bool RowRuns::emit(size_t cut) {
    pugi::xml_parse_result result;
    std::unique_ptr<RowRun> run = parse(cut, result);
    if (!run) {
        throw Error(sheetDamaged(
            context_,
            formatMessage("broken XML at byte %s: %s",
                          {std::to_string(offset_ + begin_ + static_cast<size_t>(result.offset)),
                           result.description()})));
    }
    return queue(std::move(run), cut);
}

// The rows from begin_ to `cut`, parsed; null when they do not parse.
std::unique_ptr<RowRun> RowRuns::parse(size_t cut, pugi::xml_parse_result& result) {
    std::unique_ptr<RowRun> run = std::move(failed_);
    if (!run) {
        const std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            run = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!run) run = std::make_unique<RowRun>();
    scanned_ += cut - begin_;
    run->xml.assign(buf_.data() + begin_, buf_.data() + cut);
    result = run->doc.load_buffer_inplace(run->xml.data(), run->xml.size(), kRunFlags,
                                          pugi::encoding_utf8);
    if (result) return run;
    failed_ = std::move(run);
    return nullptr;
}

// Queues a parsed run that ends at `cut`; false when the reader has gone.
bool RowRuns::queue(std::unique_ptr<RowRun> run, size_t cut) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || ready_.size() < kRunsAhead; });
        if (stop_) return false;
        ready_.push_back(std::move(run));
    }
    changed_.notify_all();
    begin_ = cut;
    quickFailed_ = false;
    return true;
}

}  // namespace varnello::xlsx
