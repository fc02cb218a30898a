/*
 * Builds test PDFs in two ways: content-stream strings fed to MuPDF's writer through WritePdf, or
 * raw object bodies joined by RawPdf and StreamObject into a file that says whatever the test
 * needs, written out unchanged by WriteBytes.
 */
#include "PdfFixtures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace LirvoTest {

std::string SolidFill(const fz_rect& box, float r, float g, float b)
{
    char buffer[256];
    // For box {0, 0, 200, 100} in red this gives "1 0 0 rg 0 0 200 100 re f": set the fill colour,
    // add the rectangle by its corner and size, fill it.
    std::snprintf(buffer, sizeof buffer, "%g %g %g rg %g %g %g %g re f\n", r, g, b, box.x0, box.y0,
                  box.x1 - box.x0, box.y1 - box.y0);
    return buffer;
}

std::string RepeatedFills(const fz_rect& box, int count)
{
    std::string content;
    for (int i = 0; i < count; ++i)
        content += SolidFill(box, float(i % 7) / 7, float(i % 11) / 11, 0.5f);
    return content;
}

std::string Quadrants(const fz_rect& box)
{
    const float midX = (box.x0 + box.x1) / 2, midY = (box.y0 + box.y1) / 2;
    return SolidFill({box.x0, midY, midX, box.y1}, 1, 0, 0) + SolidFill({midX, midY, box.x1, box.y1}, 0, 1, 0)
        + SolidFill({box.x0, box.y0, midX, midY}, 0, 0, 1) + SolidFill({midX, box.y0, box.x1, midY}, 0, 0, 0);
}

void WritePdf(const std::string& path, const std::vector<FixturePage>& pages,
              const std::optional<FixturePasswords>& passwords)
{
    pdf_write_options options = pdf_default_write_options;
    if (passwords) {
        // The password fields are fixed-size arrays that also need the terminating zero, so a
        // password as long as the array is refused.
        if (passwords->user.size() >= sizeof options.upwd_utf8 || passwords->owner.size() >= sizeof options.opwd_utf8)
            throw std::runtime_error("fixture password too long");
        options.do_encrypt = PDF_ENCRYPT_AES_256;
        // All bits set: every permission granted.
        options.permissions = -1;
        std::snprintf(options.upwd_utf8, sizeof options.upwd_utf8, "%s", passwords->user.c_str());
        std::snprintf(options.opwd_utf8, sizeof options.opwd_utf8, "%s", passwords->owner.c_str());
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw std::runtime_error("no MuPDF context");
    // Volatile because fz_try is built on setjmp: values changed inside it are read again in
    // fz_always after a jump.
    pdf_document* volatile doc = nullptr;
    fz_buffer* volatile contents = nullptr;
    pdf_obj* volatile page = nullptr;
    bool failed = false;
    fz_try(ctx) {
        doc = pdf_create_document(ctx);
        for (const FixturePage& fixture : pages) {
            contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(fixture.content.data()),
                                                      fixture.content.size());
            page = pdf_add_page(ctx, doc, fixture.mediaBox, fixture.rotate, nullptr, contents);
            pdf_insert_page(ctx, doc, -1, page);
            // Each page object and buffer is dropped and cleared as soon as it has been used, so
            // fz_always drops only what a failure left behind.
            pdf_drop_obj(ctx, page);
            page = nullptr;
            fz_drop_buffer(ctx, contents);
            contents = nullptr;
        }
        pdf_save_document(ctx, doc, path.c_str(), &options);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, contents);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        // Only a flag here; the C++ exception is thrown once the context has been dropped.
        failed = true;
    }
    fz_drop_context(ctx);
    if (failed)
        throw std::runtime_error("cannot write fixture PDF " + path);
}

void WritePagesPdf(const std::string& path, const std::vector<QColor>& colours, fz_rect box)
{
    std::vector<FixturePage> pages;
    for (const QColor& c : colours)
        pages.push_back({box, 0, SolidFill(box, float(c.redF()), float(c.greenF()), float(c.blueF()))});
    WritePdf(path, pages);
}

std::string StreamObject(const std::string& entries, const std::string& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string RawPdf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list; /Size counts it, so n objects give n + 1 entries.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // Each entry is exactly 20 bytes; the first object starts at offset 9, just after
        // "%PDF-1.4\n", giving "0000000009 00000 n ".
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace LirvoTest
