/*
 * Encodes form fields as a multipart/form-data body between copies of a random boundary.
 * BuildMultipartForm draws boundaries until one occurs in no field name or value, then uses that
 * one in both the content type and the body; a receiver splits the body by it, so the two must
 * match.
 */
#include "crash/multipart_form.h"

#include "corelib/handles.h"

#include <bcrypt.h>

namespace tess {
namespace {

constexpr int kRandomBytes = 16;

bool OccursIn(std::span<const FormField> fields, std::string_view boundary) {
  for (const FormField& field : fields)
    if (field.name.find(boundary) != std::string_view::npos || field.value.find(boundary) != std::string_view::npos)
      return true;
  return false;
}

}  // namespace

std::string RandomFormBoundary() {
  unsigned char bytes[kRandomBytes] = {};
  // Looked up in the system folder: no DLL beside the setup is loaded.
  const auto generate = qx::LookupFunction<decltype(&BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
  if (!generate || !BCRYPT_SUCCESS(generate(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // Without the system's generator: unpredictable enough for a boundary,
    // which must only be absent from the values (checked by the caller).
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    uint64_t mix = uint64_t(counter.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount();
    for (unsigned char& b : bytes) {
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      // The top byte is taken because the low bits of such a multiplicative sequence repeat after
      // short periods.
      b = static_cast<unsigned char>(mix >> 56);
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string boundary = "----TessarineForm";
  // High half first: 0xA7 becomes "a7", and 16 bytes become 32 digits.
  for (unsigned char b : bytes) {
    boundary += kDigits[b >> 4];
    boundary += kDigits[b & 15];
  }
  return boundary;
}

MultipartForm BuildMultipartForm(std::span<const FormField> fields) {
  MultipartForm form;
  do {
    form.boundary = RandomFormBoundary();
  } while (OccursIn(fields, form.boundary));
  form.content_type = "multipart/form-data; boundary=" + form.boundary;
  for (const FormField& field : fields) {
    form.body += "--" + form.boundary + "\r\nContent-Disposition: form-data; name=\"";
    form.body += field.name;
    form.body += "\"\r\n\r\n";
    form.body += field.value;
    // This line break belongs to the next delimiter, not to the value.
    form.body += "\r\n";
  }
  // The two hyphens at the end mark the last delimiter.
  form.body += "--" + form.boundary + "--\r\n";
  return form;
}

}  // namespace tess
