// Other people's programs, which read what the writers have written.
#pragma once

#include <gmock/gmock.h>
#include <gumbo.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "tests/support/picture.h"
#include "tests/support/scratch_folder.h"

namespace lumorix::test {

struct StringStream : CIoObj {
  int Write(const void* data, int itemSize, int count) override {
    bytes.append(static_cast<const char*>(data), static_cast<size_t>(itemSize) * count);
    return count;
  }

  std::string bytes;
};

inline std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream stream(text);
  return {std::istream_iterator<std::string>(stream), {}};
}

// Returns the output of a command, which must succeed without a complaint.
inline std::string RunIn(const ScratchFolder& folder, const std::string& command) {
  EXPECT_EQ(std::system(("cd " + folder.Path() + " && " + command + " >out 2>err").c_str()), 0) << command << '\n'
                                                                                                << folder.Read("out");
  EXPECT_EQ(folder.Read("err"), "") << command;
  return folder.Read("out");
}

// The pages of a PostScript or PDF file as Ghostscript draws them, on paper of a letter's size unless they name theirs.
inline std::vector<Picture> Rendered(const ScratchFolder& folder, const std::string& file, int dpi) {
  EXPECT_EQ(RunIn(folder, "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -sDEVICE=pgmraw -r" +
                              std::to_string(dpi) + " -o pages.pgm " + file),
            "");
  std::istringstream in(folder.Read("pages.pgm"));
  std::vector<Picture> pages;
  for (std::string magic, comment; std::getline(in, magic) && std::getline(in, comment);) {
    int width = 0, height = 0, white = 0;
    (in >> width >> height >> white).ignore();
    Picture& page = pages.emplace_back(width, height);
    in.read(reinterpret_cast<char*>(page.pixels.data()), std::ssize(page.pixels));
    for (uint8_t& pixel : page.pixels) pixel = pixel < 32;  // The coloured marks are all paler.
  }
  return pages;
}

// Whether `part` is on the page, pixel for pixel, within a few pixels of the given corner.
inline bool ShowsNear(const Picture& page, const Picture& part, int left, int top) {
  constexpr int kReach = 9;
  const auto showsAt = [&](int x0, int y0) {
    for (int i = 0; i < part.width * part.height; ++i) {
      if (page.At(x0 + i % part.width, y0 + i / part.width) != (part.pixels[i] != 0)) return false;
    }
    return true;
  };
  for (int y = top - kReach; y <= top + kReach; ++y) {
    for (int x = left - kReach; x <= left + kReach; ++x) {
      if (showsAt(x, y)) return true;
    }
  }
  return false;
}

struct HtmlElement {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::string text;  // With that of the elements within.
  std::vector<HtmlElement> children;

  // In document order; all of them for an empty name.
  std::vector<HtmlElement> Find(const std::string& name = "") const {
    std::vector<HtmlElement> found;
    for (const HtmlElement& child : children) {
      if (name.empty() || child.tag == name) found.push_back(child);
      for (HtmlElement& deeper : child.Find(name)) found.push_back(std::move(deeper));
    }
    return found;
  }
};

inline HtmlElement ToElement(const GumboElement& node) {
  HtmlElement element = {gumbo_normalized_tagname(node.tag), {}, {}, {}};
  for (unsigned i = 0; i < node.attributes.length; ++i) {
    const auto* attribute = static_cast<GumboAttribute*>(node.attributes.data[i]);
    element.attributes[attribute->name] = attribute->value;
  }
  for (unsigned i = 0; i < node.children.length; ++i) {
    const auto* child = static_cast<GumboNode*>(node.children.data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) element.text += child->v.text.text;
    if (child->type != GUMBO_NODE_ELEMENT) continue;
    element.children.push_back(ToElement(child->v.element));
    if (element.children.back().tag != "script") element.text += element.children.back().text;
  }
  return element;
}

inline HtmlElement ParseHtml(const std::string& html) {
  GumboOutput* output = gumbo_parse(html.c_str());
  HtmlElement root = ToElement(output->root->v.element);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return root;
}

}  // namespace lumorix::test
