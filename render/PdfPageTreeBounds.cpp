#include "render/PdfPageTreeBounds.h"

#include "render/PageBounds.h"

namespace Lirvo {

namespace {

// One kid of a page tree node as the walk sees it.
struct Kid {
    enum Kind { NotPlain, Page, Node } kind = NotPlain;
    fz_rect bounds{};          // of a page
    pdf_obj* kids = nullptr;   // of a node, borrowed from the document's object cache
    int32_t kidCount = 0;      // of a node
    int64_t claimedPages = 0;  // of a node: its /Count
};

// Raises MuPDF errors: called inside an fz_try frame only.
Kid Classify(fz_context* context, pdf_obj* object)
{
    Kid kid;
    if (!pdf_is_dict(context, object))
        return kid;
    pdf_obj* const type = pdf_dict_get(context, object, PDF_NAME(Type));
    if (pdf_name_eq(context, type, PDF_NAME(Page))) {
        kid.kind = Kid::Page;
        kid.bounds = BoundsOfPageObject(context, object);
        return kid;
    }
    if (!pdf_name_eq(context, type, PDF_NAME(Pages)))
        return kid;
    pdf_obj* const kids = pdf_dict_get(context, object, PDF_NAME(Kids));
    pdf_obj* const count = pdf_dict_get(context, object, PDF_NAME(Count));
    if (!pdf_is_array(context, kids) || !pdf_is_int(context, count) || pdf_to_int(context, count) < 0)
        return kid;
    kid.kind = Kid::Node;
    kid.kids = kids;
    kid.kidCount = pdf_array_len(context, kids);
    kid.claimedPages = pdf_to_int(context, count);
    return kid;
}

// The state the walk starts from, and checks against after each step.
struct Start {
    Kid root;
    bool repaired = false;
    int32_t objectCount = 0;
};

bool ReadStart(fz_context* context, pdf_document* document, Start& start)
{
    volatile bool failed = false;
    fz_try(context) {
        start.repaired = pdf_was_repaired(context, document);
        start.objectCount = pdf_xref_len(context, document);
        // Where MuPDF's lookup and page count start too.
        start.root = Classify(context, pdf_dict_getp(context, pdf_trailer(context, document), "Root/Pages"));
    }
    fz_catch(context) {
        failed = true;
    }
    return !failed;
}

// Reads kid `index` of `kids`; false when MuPDF raised an error or repaired the file meanwhile (a
// repair may drop the objects the walk holds).
bool ReadKid(fz_context* context, pdf_document* document, pdf_obj* kids, int32_t index, bool repairedBefore, Kid& kid)
{
    volatile bool failed = false;
    fz_try(context) {
        kid = Classify(context, pdf_array_get(context, kids, index));
        failed = pdf_was_repaired(context, document) != repairedBefore;
    }
    fz_catch(context) {
        failed = true;
    }
    return !failed;
}

// Real page trees are shallow (a balanced tree of millions of pages is some tens of levels deep);
// a deeper path is a chain or a cycle, which the walk leaves to MuPDF's lookup.
constexpr size_t MaxDepth = 256;

// A node on the walk's path.
struct Level {
    pdf_obj* kids;
    int32_t kidCount;
    int32_t next;
    int64_t claimedPages;
    int64_t foundPages;
};

} // namespace

bool BoundPagesOfPlainTree(fz_context* context, pdf_document* document, int32_t count, std::vector<fz_rect>& bounds)
{
    Start start;
    if (!ReadStart(context, document, start) || start.root.kind != Kid::Node || start.root.claimedPages != count)
        return false;
    // A tree without shared nodes shows each node once, and every node is an object of the file:
    // past that many nodes it shares them at length or cycles, and the walk gives up. Pages are
    // bounded by `count`.
    int64_t nodesLeft = start.objectCount;
    std::vector<Level> path{{start.root.kids, start.root.kidCount, 0, start.root.claimedPages, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.kidCount) {
            if (level.foundPages != level.claimedPages)
                return false;
            const int64_t found = level.foundPages;
            path.pop_back();
            if (!path.empty())
                path.back().foundPages += found;
            continue;
        }
        Kid kid;
        if (!ReadKid(context, document, level.kids, level.next++, start.repaired, kid))
            return false;
        switch (kid.kind) {
        case Kid::Page:
            if (int64_t(bounds.size()) == count)
                return false;
            bounds.push_back(kid.bounds);
            ++level.foundPages;
            break;
        case Kid::Node:
            if (--nodesLeft < 0 || path.size() == MaxDepth)
                return false;
            path.push_back({kid.kids, kid.kidCount, 0, kid.claimedPages, 0});
            break;
        case Kid::NotPlain:
            return false;
        }
    }
    return int64_t(bounds.size()) == count;
}

} // namespace Lirvo
