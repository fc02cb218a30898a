#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QColor>

#include <optional>
#include <string>
#include <vector>

namespace LirvoTest {

// One page of a generated PDF: its MediaBox in points, its /Rotate, and its content stream.
struct FixturePage {
    fz_rect mediaBox{0, 0, 200, 100};
    int rotate = 0;
    std::string content;
};

// A content stream that fills the whole box with one RGB colour (components 0..1).
std::string SolidFill(const fz_rect& box, float r, float g, float b);

// `count` fills of the whole box, each in another colour: a page slow to draw, which MuPDF can stop
// between any two of its fills.
std::string RepeatedFills(const fz_rect& box, int count);

// Four quadrants of the box: top-left red, top-right green, bottom-left blue, bottom-right black
// (top as the page is seen, PDF y growing upwards).
std::string Quadrants(const fz_rect& box);

// Passwords for an encrypted file (AES-256, every permission granted). An empty user password lets
// anyone open the file; the owner password alone then guards the permissions.
struct FixturePasswords {
    std::string user;
    std::string owner;
};

// Writes a PDF with MuPDF's own writer, encrypted when passwords are given. Throws
// std::runtime_error on failure.
void WritePdf(const std::string& path, const std::vector<FixturePage>& pages,
              const std::optional<FixturePasswords>& passwords = std::nullopt);

// One page of `box` per colour, each filled with it edge to edge.
void WritePagesPdf(const std::string& path, const std::vector<QColor>& colours, fz_rect box = {0, 0, 300, 200});

// Assembles a PDF by hand from object bodies (objects[i] becomes object i + 1) with a correct
// cross-reference table and the trailer /Root 1 0 R. The bodies may say anything, such as a page
// tree whose /Count lies.
std::string RawPdf(const std::vector<std::string>& objects);

// The body of a stream object for RawPdf: the dictionary `entries` with the length of `data`, then
// `data` as it is.
std::string StreamObject(const std::string& entries, const std::string& data);

// Writes bytes as they are (for malformed fixtures).
void WriteBytes(const std::string& path, const std::string& bytes);

} // namespace LirvoTest
