/*
 * Fills a table with one reading function per picture format, so code that holds the table can
 * call a reader without including its header.
 */
#include "imagefiles/picture_readers.h"

#include "imagefiles/dump_reader.h"
#include "imagefiles/gif_reader.h"
#include "imagefiles/iff_reader.h"
#include "imagefiles/png_reader.h"
#include "imagefiles/targa_reader.h"

namespace orv {

PictureReaders format_picture_readers() {
    PictureReaders readers;
    readers.gif = read_gif_image;
    readers.dump = read_dump_image;
    readers.iff = read_iff_image;
    readers.tga = read_targa_image;
    readers.png = read_png_image;
    return readers;
}

}  // namespace orv
