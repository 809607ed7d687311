// The procedures and fonts that every page of a PostScript document uses.
#include "engine/writers/postscript_internal.h"

namespace lumorix {
namespace {

// `size name F` selects a font; `vector newName oldName RE` defines a re-encoded copy of one.
constexpr char kFontProcedures[] = R"(/F {findfont exch scalefont setfont} bind def
/RE {
findfont begin
currentdict dup length dict begin
{
  1 index /FID ne {def} {pop pop} ifelse
   } forall
   /FontName exch def dup length 0 ne {
  /Encoding Encoding 256 array copy def
  0 exch {
     dup type /nametype eq {
        Encoding 2 index 2 index put
        pop 1 add
     } {
        exch pop
     } ifelse
 } forall
    } if pop
  currentdict dup end end
/FontName get exch definefont pop
} bind def
)";

// RE walks this array with a running code: a number sets the code, and a name is stored there and
// moves it on by one. From 128, the two .notdef entries put quotesinglbase at 130, and the last
// name here, Ydieresis, lands on 159. An added or dropped name would shift all those after it up
// to the next number. The bracket stays open for the glyph lists that Ps_WriteProlog appends.
constexpr char kEncodingStart[] =
    R"(/stdencoding [ 128/.notdef/.notdef/quotesinglbase/florin/quotedblbase/ellipsis/dagger
 /daggerdbl/circumflex/perthousand/Scaron/guilsinglleft/OE/.notdef/.notdef
/.notdef/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash
/emdash/tilde/trademark/scaron/guilsinglright/oe/.notdef/.notdef/Ydieresis
)";

// Each name serves twice, as the font to find and, with an underscore in front, as the name of its
// re-encoded copy. Text that selects a copy, as the labels' /_Times-Roman does, depends on its
// entry here.
constexpr const char* kFonts[] = {"Times-Roman",
                                  "Times-Italic",
                                  "Times-Bold",
                                  "Times-BoldItalic",
                                  "Courier",
                                  "Courier-Oblique",
                                  "Courier-Bold",
                                  "Courier-BoldOblique",
                                  "Helvetica",
                                  "Helvetica-Oblique",
                                  "Helvetica-Bold",
                                  "Helvetica-BoldOblique",
                                  "Helvetica-Narrow",
                                  "Helvetica-Narrow-Oblique",
                                  "Helvetica-Narrow-Bold",
                                  "Helvetica-Narrow-BoldOblique"};

// `string right BraxShow` spreads or squeezes the string so that it ends at x = right. A string without ink, or
// without room, is shown as it is.
constexpr char kFittingProcedure[] = R"(/BraxShow {
       /rightXcoordinate exch def
       currentpoint /baseline exch def /leftXcoordinate exch def
       /boxwidth rightXcoordinate leftXcoordinate sub def
       /thestring exch def
       gsave
           0 setlinewidth
           thestring false charpath pathbbox
           /y2 exch def /x2 exch def
           /y1 exch def /x1 exch def
           /bboxwidth x2 x1 sub def
       grestore
       false
       {
       x1 y1 moveto x1 y2 lineto rightXcoordinate y2 lineto
       rightXcoordinate y1 lineto closepath stroke
       } if

       /scalefactor boxwidth 0 gt bboxwidth 0 gt and { boxwidth bboxwidth div } { 1 } ifelse def
       scalefactor 1.0 gt
       {
               /spacing boxwidth bboxwidth sub def
               leftXcoordinate baseline moveto
               thestring length 1 eq
               { 0 }
               { spacing thestring length 1 sub div }
               ifelse
               0 thestring ashow
       }
       {
               /spacing boxwidth bboxwidth sub def
               leftXcoordinate baseline moveto
               gsave
                       scalefactor 1 scale
               thestring show
               grestore
       }
       ifelse
 } bind def
)";

}  // namespace

// Ps_WritePage calls this while the prolog is pending, ahead of the page's own output, since "%!"
// must open the document.
void Ps_WriteProlog() {
  // The order matters because PostScript runs as it is read: the procedures and the finished
  // encoding must exist before the first RE below uses them.
  Ps_Put("%!PS-Adobe-3.0\n", kFontProcedures, kEncodingStart, kLatin1Glyphs, kStraightQuoteGlyphs, "] def\n");
  for (const char* font : kFonts) Ps_Put("stdencoding /_", font, " /", font, " RE\n");
  // Ink 80 wide in a box of 100 gives a factor of 1.25, so five characters get 20 / 4 = 5 extra
  // each; a single character gets none. Ink 120 wide in a box of 90 is drawn at 0.75 of its width,
  // inside gsave so that the scale does not last.
  Ps_Put(kFittingProcedure);
}

}  // namespace lumorix
