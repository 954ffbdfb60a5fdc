/*
 * Builds an SVG document as text in one stream. The constructor writes the opening tag and a white
 * background, each drawing call appends one element, and finish() closes the document and returns
 * it. Later elements paint over earlier ones, so the order of calls is the stacking order. Only
 * the content of text elements is escaped: styles, attributes and path data go in as given and
 * must already be valid markup.
 */
#include "host/svg_canvas.h"

#include <cstdio>

namespace host {

std::string escape_xml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
      // and turn into '?'. Tabs and newlines are replaced too.
      default: escaped += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    }
  }
  return escaped;
}

std::string svg_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

SvgCanvas::SvgCanvas(double width, double height) {
  out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svg_number(width) << "\" height=\""
       << svg_number(height) << "\" viewBox=\"0 0 " << svg_number(width) << " " << svg_number(height)
       << "\" font-family=\"sans-serif\">\n";
  rect(0, 0, width, height, "fill=\"white\"");
}

void SvgCanvas::line(double x1, double y1, double x2, double y2, const std::string& style) {
  out_ << "<line x1=\"" << svg_number(x1) << "\" y1=\"" << svg_number(y1) << "\" x2=\"" << svg_number(x2) << "\" y2=\""
       << svg_number(y2) << "\" " << style << "/>\n";
}

void SvgCanvas::rect(double x, double y, double w, double h, const std::string& style) {
  out_ << "<rect x=\"" << svg_number(x) << "\" y=\"" << svg_number(y) << "\" width=\"" << svg_number(w)
       << "\" height=\"" << svg_number(h) << "\" " << style << "/>\n";
}

void SvgCanvas::circle(double x, double y, double r, const std::string& style) {
  out_ << "<circle cx=\"" << svg_number(x) << "\" cy=\"" << svg_number(y) << "\" r=\"" << svg_number(r) << "\" "
       << style << "/>\n";
}

// Both strokes share one path, the second M moving without drawing. Centre 10,10 with half 3 gives
// "M7.0 7.0 L13.0 13.0 M7.0 13.0 L13.0 7.0".
void SvgCanvas::cross(double x, double y, double half, const std::string& colour) {
  path("M" + svg_number(x - half) + " " + svg_number(y - half) + " L" + svg_number(x + half) + " " +
           svg_number(y + half) + " M" + svg_number(x - half) + " " + svg_number(y + half) + " L" +
           svg_number(x + half) + " " + svg_number(y - half),
       "stroke=\"" + colour + "\" stroke-width=\"1.5\" fill=\"none\"");
}

void SvgCanvas::text(double x, double y, const std::string& content, const std::string& attributes) {
  out_ << "<text x=\"" << svg_number(x) << "\" y=\"" << svg_number(y) << "\"" << (attributes.empty() ? "" : " ")
       << attributes << ">" << escape_xml(content) << "</text>\n";
}

void SvgCanvas::vertical_text(double x, double y, const std::string& content, const std::string& attributes) {
  // Turning about the text's own x and y keeps the anchor in place; SVG angles grow clockwise, so
  // -90 reads upwards. `attributes` must not hold a transform of its own, as XML forbids a
  // repeated attribute.
  text(x, y, content, attributes + " transform=\"rotate(-90 " + svg_number(x) + " " + svg_number(y) + ")\"");
}

void SvgCanvas::path(const std::string& data, const std::string& style) {
  out_ << "<path d=\"" << data << "\" " << style << "/>\n";
}

// Call it once, after the last drawing: the closing tag stays in the stream, so a second call
// would add another.
std::string SvgCanvas::finish() {
  out_ << "</svg>\n";
  return out_.str();
}

}  // namespace host
