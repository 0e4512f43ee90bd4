/*
 * Builds an HTML and a plain-text version of the same document side by side. Print fills two line
 * buffers, and Lf moves them into the documents with styles and centring applied. The variant
 * colour is taken at each Print and can change within a line, whereas the other styles are read at
 * Lf and cover the whole line.
 */
#include "generic_dual_driver.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <boost/json/value.hpp>

#include "foundation/json.h"
#include "spooler/drivers/line_text.h"

namespace km {

namespace {

std::string wrapped(const std::string& open, const std::string& inner, const std::string& close) {
    return open + inner + close;
}

// The characters of a UTF-8 text as a person counts them.
int characterCount(const std::string& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QString::fromStdString(text));
    // Starts at position 0 and counts boundaries until -1, so "ab" stops at 1 and 2 and gives 2.
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

GenericDualDriver::GenericDualDriver(Printer p) : Driver(std::move(p)) {
    addFunctions({"Print(what)", "Lf()", "Bold(onoff)", "Underline(onoff)", "Reverse(onoff)", "Center(text)",
                  "CenterMode(onoff)", "FontSize(w,h)", "SelectVariantColor()", "DeselectVariantColor()",
                  "PaperCut(mode)", "OpenCashBox()", "CodePage(code)", "PrintImage(image,size,alignment)",
                  "PrintQR(text,size)", "PrintBarcode(text)"});
}

void GenericDualDriver::Print(QByteArray&, const Arguments& arguments) {
    const std::string what = arguments.empty() ? std::string() : json::textForm(arguments.front());
    _lineText += what;
    const std::string escaped = LineText::escapeXml(what);
    _lineHtml += variantColor ? wrapped("<span class=\"variant\">", escaped, "</span>") : escaped;
}

void GenericDualDriver::Lf(QByteArray&, const Arguments&) {
    std::string text = std::exchange(_lineText, std::string());
    std::string html = std::exchange(_lineHtml, std::string());
    if (text.empty() && vanishNextEmptyLine) {
        vanishNextEmptyLine = false;
        return;
    }
    // Any line that ends uses up the request, so it affects only the line that follows directly.
    vanishNextEmptyLine = false;
    if (!text.empty()) {
        // The wrapping order fixes the nesting: bold is innermost and the big font outermost.
        if (bold) html = wrapped("<b>", html, "</b>");
        if (underline) html = wrapped("<u>", html, "</u>");
        if (reverse) html = wrapped("<span class=\"rev\">", html, "</span>");
        if (bigFont) html = wrapped("<span class=\"big\">", html, "</span>");
        _html += "<div class=\"line\">";
        const int length = characterCount(text);
        if (centerMode && length < kLineWidth) {
            // The padding goes into the HTML outside the style elements, so underline and reverse
            // do not cover it. A line of 40 characters gets 3 blanks in both documents, one of 45
            // gets none.
            const std::string padding(std::size_t((kLineWidth - length) / 2), ' ');
            _html += padding;
            _text += padding + text;
        } else {
            _text += text;
        }
        _html += html + "</div>";
    } else {
        // The test above looks at the plain text, so HTML left by printing an empty text in the
        // variant colour is dropped here.
        _html += "<br/>";
    }
    _text += "\n";
}

}  // namespace km
