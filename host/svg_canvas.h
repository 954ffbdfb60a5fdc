// A small SVG writer for the bench's picture: lines, boxes, markers and text,
// coordinates with one decimal, text escaped.
#pragma once

#include <sstream>
#include <string>

namespace host {

std::string escape_xml(const std::string& text);
// One decimal, the precision of every coordinate.
std::string svg_number(double value);

class SvgCanvas {
 public:
  SvgCanvas(double width, double height);

  void line(double x1, double y1, double x2, double y2, const std::string& style);
  void rect(double x, double y, double w, double h, const std::string& style);
  void circle(double x, double y, double r, const std::string& style);
  void cross(double x, double y, double half, const std::string& colour);
  void text(double x, double y, const std::string& content, const std::string& attributes = "");
  // Text turned a quarter anticlockwise about its anchor, for a y axis.
  void vertical_text(double x, double y, const std::string& content, const std::string& attributes = "");
  void path(const std::string& data, const std::string& style);
  // Closes the document.
  std::string finish();

 private:
  std::ostringstream out_;
};

}  // namespace host
