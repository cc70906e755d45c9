// Photo images from RGBA pixels and from image files (Magick++).

#include <Magick++.h>

#include <mutex>

#include "tk/detail.h"
#include "tk/image_decode.h"
#include "tk/tk.h"

namespace tk {

namespace detail {

// Turns image files or raw RGBA pixels into Tk photo images and ties each image to the life of a
// Photo object. Files are decoded and resized by Magick++, flattened to bytes and then take the
// same path as raw pixels. Magick++ is initialised once, before its first use. A Photo owns its
// image through the name, and an empty name means that it owns nothing.
void init_magick() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

void throw_decoder_error(const Magick::Exception& e) {
  std::string_view message = e.what();
  const std::string prefix = std::string(MagickCore::GetClientName()) + ": ";
  if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
  throw Error(std::string(message));
}

std::vector<unsigned char> rgba_pixels(Magick::Image& image) {
  const auto w = image.columns(), h = image.rows();
  // Rows follow each other without padding: 16 x 16 pixels give 1024 bytes.
  std::vector<unsigned char> pixels(w * h * 4);
  image.write(0, 0, w, h, "RGBA", Magick::CharPixel, pixels.data());
  return pixels;
}

}  // namespace detail

Photo::Photo(std::string name) : name_(std::move(name)), alive_(detail::alive()) {}

Photo::Photo(Photo&& other) noexcept : name_(std::move(other.name_)), alive_(std::move(other.alive_)) {
  // A moved-from string may keep its text; cleared, it cannot make the other destructor delete the
  // image.
  other.name_.clear();
}

namespace {

void delete_image(const std::string& name, const std::shared_ptr<const bool>& alive) noexcept {
  // A Photo may outlive the Root; the flag is then false and Tcl must not be touched.
  if (name.empty() || !alive || !*alive) return;
  Tcl_Interp* interp = detail::interp();
  Tcl_Obj* objv[3] = {Tcl_NewStringObj("image", -1), Tcl_NewStringObj("delete", -1),
                      Tcl_NewStringObj(name.c_str(), -1)};
  for (auto* o : objv) Tcl_IncrRefCount(o);
  // Evaluated directly because call() throws and this runs in destructors; an error, such as an
  // image already deleted, is dropped.
  Tcl_EvalObjv(interp, 3, objv, TCL_EVAL_GLOBAL);
  Tcl_ResetResult(interp);
  for (auto* o : objv) Tcl_DecrRefCount(o);
}

}  // namespace

Photo& Photo::operator=(Photo&& other) noexcept {
  if (this != &other) {
    delete_image(name_, alive_);
    name_ = std::move(other.name_);
    alive_ = std::move(other.alive_);
    other.name_.clear();
  }
  return *this;
}

Photo::~Photo() { delete_image(name_, alive_); }

Photo Photo::from_rgba(int width, int height, std::span<const unsigned char> rgba) {
  // The product is computed in size_t, so large sizes do not overflow int; surplus bytes are
  // accepted.
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw Error("bad pixel block for a photo image");
  Tcl_Interp* interp = detail::interp();
  const std::string name = detail::unique_name("photo");
  call({"image", "create", "photo", name});
  // Takes ownership at once, so that a throw further down deletes the Tcl image again.
  Photo photo(name);
  Tk_PhotoHandle handle = Tk_FindPhoto(interp, name.c_str());
  if (handle == nullptr) throw Error("photo image " + name + " not found");
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba.data());
  block.width = width;
  block.height = height;
  // Bytes from one row to the next: a width of 10 gives 40.
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  if (Tk_PhotoSetSize(interp, handle, width, height) != TCL_OK ||
      Tk_PhotoPutBlock(interp, handle, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
    detail::throw_result(interp, TCL_ERROR);
  return photo;
}

Photo Photo::from_file(const std::string& path, int width, int height) {
  detail::init_magick();
  Magick::Image image;
  try {
    image.read(path);
  } catch (const Magick::Warning&) {
    // a warning leaves the decoded image in place
  } catch (const Magick::Exception& e) {
    detail::throw_decoder_error(e);
  }
  if (image.columns() == 0 || image.rows() == 0) throw Error("cannot decode the image " + path);
  image.filterType(Magick::LanczosFilter);
  image.resize(Magick::Geometry(std::to_string(width) + "x" + std::to_string(height) + "!"));
  std::vector<unsigned char> pixels = detail::rgba_pixels(image);
  return from_rgba(static_cast<int>(image.columns()), static_cast<int>(image.rows()), pixels);
}

int Photo::width() const { return std::stoi(call({"image", "width", name_})); }
int Photo::height() const { return std::stoi(call({"image", "height", name_})); }

}  // namespace tk
