// A form POST's body in the multipart/form-data encoding, with a boundary
// that occurs in none of the names or values (each is written unchanged).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tess {

struct FormField {
  std::string_view name;
  std::string_view value;
};

struct MultipartForm {
  std::string boundary;
  std::string content_type;  // "multipart/form-data; boundary=..."
  std::string body;
};

MultipartForm BuildMultipartForm(std::span<const FormField> fields);

// A fresh random boundary (tests use it to see that each form gets its own).
std::string RandomFormBoundary();

}  // namespace tess
