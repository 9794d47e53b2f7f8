/*
 * Reads a zip archive of an Office Open XML workbook into an xls::Workbook. Reader::run finds the
 * workbook part through the package relationships, parses it whole and refuses too many sheets
 * before reading more. The styles and shared strings parts are then read whole before any sheet,
 * because each sheet's cells name shared strings through the base and count that readSharedStrings
 * leaves. Worksheets follow in workbook order, each streamed through readSheetCells with a
 * SheetContext that shares the reader's cellsLeft_ and rowsLeft_, so the limits hold across all
 * sheets. Part names come from relationship targets resolved against the source part's folder.
 */
#include "import/xlsx/XlsxReader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "common/Error.h"
#include "common/WholeFile.h"
#include "import/WorkbookFileBytes.h"
#include "import/xlsx/SheetReader.h"
#include "import/xlsx/XmlText.h"
#include "import/xlsx/ZipArchive.h"

namespace varnello::xlsx {

namespace {

// pugixml's parse_ws_pcdata_single keeps a text made only of spaces when it is an element's only
// child, as in <t> </t>. Without parse_wconv_attribute, tabs and line breaks in attribute values
// are left as they are.
constexpr unsigned kPartFlags =
    pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata_single | pugi::parse_eol;

// Relationship types are matched by their tail, such as "/worksheet", whatever namespace comes
// before it.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // the part's name in the archive
};

// The folder of a part ("xl/" of "xl/workbook.xml").
std::string_view folderOf(std::string_view part) {
    const size_t slash = part.rfind('/');
    // A name without a slash, such as "workbook.xml", has an empty folder.
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: relative to the source part's folder, or from the
// archive's root with a leading slash. ".." never leaves the archive.
std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    // From "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "../docProps/app.xml" gives "docProps/app.xml" and "/xl/styles.xml" gives "xl/styles.xml".
    std::string path = target.starts_with('/')
                           ? std::string(target.substr(1))
                           : std::string(folderOf(sourcePart)) + std::string(target);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::vector<std::string_view> segments;
    const std::string_view whole(path);
    size_t start = 0;
    // The loop runs while start <= size, so the segment after the last slash is taken too. After a
    // trailing slash, the empty segment is skipped and start passes the end.
    while (start <= whole.size()) {
        size_t slash = whole.find('/', start);
        if (slash == std::string_view::npos) slash = whole.size();
        const std::string_view segment = whole.substr(start, slash - start);
        if (segment == "..") {
            // From "xl/", "../../x" pops "xl" and then finds nothing left, so it fails instead of
            // yielding a name above the root.
            if (segments.empty()) {
                throw Error(formatMessage(
                    "the workbook is damaged (a relationship points outside the archive: %s)",
                    {target.substr(0, 200)}));
            }
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string_view segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

class Reader {
  public:
    // The counters start at the limits and are shared by reference through every sheet's
    // SheetContext.
    Reader(std::span<const uint8_t> bytes, const XlsxLimits& limits)
        : zip_(bytes, limits),
          limits_(limits),
          cellsLeft_(limits.maxCells),
          rowsLeft_(limits.maxRows) {}

    xls::Workbook run() {
        const std::string workbookPart = findWorkbookPart();
        const std::vector<Relationship> rels = relationships(workbookPart);
        pugi::xml_document workbook;
        parsePart(workbookPart, workbook);
        const pugi::xml_node root = workbook.document_element();
        if (localName(root.name()) != "workbook") {
            throw Error("the workbook is damaged (" + workbookPart + " is not a workbook part)");
        }
        if (pugi::xml_node pr = childNamed(root, "workbookPr")) {
            book_.date1904 = attributeNamed(pr, "date1904").as_bool();
        }
        const pugi::xml_node sheets = childNamed(root, "sheets");
        uint64_t sheetCount = 0;
        // Sheets are counted before anything else is read, so a workbook listing too many fails
        // before any part is unpacked.
        for (pugi::xml_node sheet : sheets.children()) {
            if (isSheet(sheet)) ++sheetCount;
        }
        if (sheetCount > limits_.maxSheets) {
            throw Error(
                formatMessage("the workbook has too many sheets (%s, at most %s)",
                              {std::to_string(sheetCount), std::to_string(limits_.maxSheets)}));
        }
        book_.rowLimit = xls::kLargeSheetRowLimit;
        readStyles(partOfType(rels, "/styles", folderOf(workbookPart), "styles.xml"));
        readSharedStrings(
            partOfType(rels, "/sharedStrings", folderOf(workbookPart), "sharedStrings.xml"));
        // The last relationship of an id counts, as when they are searched in order.
        std::unordered_map<std::string_view, const Relationship*> relsById;
        // The map's keys are views into the ids held by rels, which is not changed while the map
        // is used.
        relsById.reserve(rels.size());
        for (const Relationship& rel : rels)
            relsById.insert_or_assign(rel.id, &rel);
        for (pugi::xml_node sheet : sheets.children()) {
            if (isSheet(sheet)) readSheet(sheet, relsById);
        }
        book_.compileFormats();
        return std::move(book_);
    }

  private:
    static bool isSheet(pugi::xml_node node) {
        return node.type() == pugi::node_element && localName(node.name()) == "sheet";
    }

    // The workbook part that the package's relationships name, or the usual one.
    std::string findWorkbookPart() {
        // The first relationship of the officeDocument type wins; without the package
        // relationships part the usual name is tried.
        std::string part = "xl/workbook.xml";
        if (zip_.has("_rels/.rels")) {
            for (const Relationship& rel : relationships("")) {
                if (endsWith(rel.type, "/officeDocument")) {
                    part = rel.target;
                    break;
                }
            }
        }
        // This also fails when a relationship names a workbook part the archive lacks.
        if (!zip_.has(part)) {
            throw Error("it is not an .xlsx workbook (the zip archive holds no workbook part)");
        }
        return part;
    }

    void parsePart(const std::string& part, pugi::xml_document& doc) {
        // One string is reused for every whole part read.
        std::string& text = partText_;
        text = zip_.readAll(part, limits_.maxPartBytes);
        // Every tag and attribute becomes a node of the parsed part, many times the bytes it
        // takes in the XML; a count of '<' and '=' (which texts may hold too) bounds them.
        const auto markup = static_cast<uint64_t>(std::count(text.begin(), text.end(), '<') +
                                                  std::count(text.begin(), text.end(), '='));
        if (markup > limits_.maxPartMarkup) {
            throw Error(formatMessage("the part %s holds more than %s tags and attributes",
                                      {part, std::to_string(limits_.maxPartMarkup)}));
        }
        // load_buffer parses its own copy of the text, so the next part can overwrite partText_
        // while this document is still in use.
        const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kPartFlags);
        if (!result) {
            throw Error(formatMessage("the workbook is damaged (%s: broken XML at byte %s: %s)",
                                      {part, std::to_string(result.offset), result.description()}));
        }
    }

    // The relationships of a part ("" for the package's own), targets resolved; external
    // targets are left out.
    std::vector<Relationship> relationships(std::string_view part) {
        // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels", and those of
        // "" are in "_rels/.rels".
        const std::string relsPart = std::string(folderOf(part)) + "_rels/" +
                                     std::string(part.substr(folderOf(part).size())) + ".rels";
        std::vector<Relationship> out;
        if (!zip_.has(relsPart)) return out;
        pugi::xml_document doc;
        parsePart(relsPart, doc);
        for (pugi::xml_node rel : doc.document_element().children()) {
            if (rel.type() != pugi::node_element || localName(rel.name()) != "Relationship") {
                continue;
            }
            if (std::string_view(rel.attribute("TargetMode").value()) == "External") continue;
            out.push_back({rel.attribute("Id").value(), rel.attribute("Type").value(),
                           resolveTarget(part, rel.attribute("Target").value())});
        }
        return out;
    }

    // The part of a relationship type, or else the usual name in the workbook's folder when
    // the archive has it; empty when neither.
    std::string partOfType(const std::vector<Relationship>& rels, std::string_view type,
                           std::string_view folder, std::string_view usual) {
        // The first relationship of a type wins, unlike sheet ids, where the last one counts.
        for (const Relationship& rel : rels) {
            if (endsWith(rel.type, type)) return rel.target;
        }
        // For example, "xl/" and "styles.xml" give "xl/styles.xml".
        std::string fallback = std::string(folder) + std::string(usual);
        return zip_.has(fallback) ? fallback : std::string();
    }

    // Number formats by id and the cell formats' format ids, in order.
    void readStyles(const std::string& part) {
        // Without a styles part, no formats or cell formats are added.
        if (part.empty()) return;
        pugi::xml_document doc;
        parsePart(part, doc);
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node format : childNamed(root, "numFmts").children()) {
            if (format.type() != pugi::node_element || localName(format.name()) != "numFmt") {
                continue;
            }
            const unsigned id = attributeNamed(format, "numFmtId").as_uint();
            // A format id that does not fit 16 bits is dropped.
            if (id > 0xFFFF) continue;
            book_.addFormat(static_cast<uint16_t>(id),
                            attributeNamed(format, "formatCode").value());
        }
        size_t count = 0;
        for (pugi::xml_node xf : childNamed(root, "cellXfs").children()) {
            if (xf.type() != pugi::node_element || localName(xf.name()) != "xf") continue;
            // A cell names its format by a 16-bit index; 0xFFFF stays free for "none".
            if (++count == 0xFFFF) break;
            const unsigned id = attributeNamed(xf, "numFmtId").as_uint();
            // A missing numFmtId reads as 0, and one too large for 16 bits becomes 0 as well.
            book_.addXf(static_cast<uint16_t>(id > 0xFFFF ? 0 : id));
        }
    }

    void readSharedStrings(const std::string& part) {
        // The base is set even when there is no part, so that sheet contexts always have one.
        sharedBase_ = book_.textCount();
        if (part.empty()) return;
        pugi::xml_document doc;
        parsePart(part, doc);
        for (pugi::xml_node item : doc.document_element().children()) {
            if (item.type() != pugi::node_element || localName(item.name()) != "si") continue;
            appendStringItem(item, book_.textBuffer(), limits_.maxTextUnits, part);
            checkTextTotal(book_, limits_);
            // Each item is ended as its own text, so item i becomes text sharedBase_ + i.
            book_.endText();
            ++sharedCount_;
        }
        // Gives back the memory of the last part read before the sheets are streamed.
        partText_ = std::string();
    }

    void readSheet(pugi::xml_node sheet,
                   const std::unordered_map<std::string_view, const Relationship*>& relsById) {
        xls::Sheet out;
        out.name = attributeNamed(sheet, "name").value();
        const std::string_view state = attributeNamed(sheet, "state").value();
        // Any state other than hidden or veryHidden, or none, counts as visible.
        out.visibility = state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0;
        const auto found = relsById.find(attributeNamed(sheet, "id").value());
        if (found == relsById.end()) {
            throw Error(formatMessage(
                "the workbook is damaged (sheet \"%s\" has no part in the archive)", {out.name}));
        }
        // The entry found here is the last relationship with this id.
        const Relationship& rel = *found->second;
        // Chart sheets, dialog sheets and macro sheets hold no cells to import.
        if (!endsWith(rel.type, "/worksheet")) return;
        const std::optional<uint64_t> entry = zip_.entryOf(rel.target);
        if (!entry) {
            throw Error(
                formatMessage("the workbook is damaged (sheet \"%s\": the part %s is missing)",
                              {out.name, rel.target}));
        }
        const SheetContext context{book_,      sharedBase_, sharedCount_, limits_,
                                   cellsLeft_, rowsLeft_,   out.name,     rel.target};
        // A sheet that names a part read before takes the cells read then: a part is unpacked
        // once however many sheets name it, and its cells count for each.
        const auto [before, first] = sheetOfEntry_.try_emplace(*entry, book_.sheets.size());
        if (first) {
            const std::unique_ptr<ZipArchive::Part> part =
                zip_.open(rel.target, limits_.maxSheetBytes);
            // The part stays open only while its cells are read.
            out.setCells(readSheetCells(*part, context));
        } else {
            const xls::Sheet& same = book_.sheets[before->second];
            // The shared cells and rows are counted again against the workbook's limits, as if
            // they had been read anew.
            takeSheetCells(context, same.cells().size(), same.rowCount());
            out.setCells(same.cells());
        }
        book_.sheets.push_back(std::move(out));
    }

    ZipArchive zip_;
    const XlsxLimits& limits_;
    xls::Workbook book_;
    std::string partText_;
    uint64_t cellsLeft_;
    uint64_t rowsLeft_;
    std::unordered_map<uint64_t, size_t> sheetOfEntry_;  // zip entry -> the sheet read from it
    uint32_t sharedBase_ = 0;
    uint32_t sharedCount_ = 0;
};

}  // namespace

xls::Workbook readXlsxBytes(std::span<const uint8_t> bytes, const XlsxLimits& limits) {
    // The signature is checked before the archive is opened.
    if (!looksLikeXlsx(bytes)) {
        throw Error("it is not an .xlsx workbook (no zip archive)");
    }
    return Reader(bytes, limits).run();
}

xls::Workbook readXlsxFile(const std::filesystem::path& file) {
    // Uses the default limits.
    return readWorkbookFileWith(
        file, [](std::span<const uint8_t> bytes) { return readXlsxBytes(bytes); });
}

bool looksLikeXlsx(std::span<const uint8_t> head) {
    // The four bytes are 'P', 'K', 3 and 4.
    return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

}  // namespace varnello::xlsx
