#pragma once

#include "swcore/common/Array.h"
#include "swcore/common/Export.h"
#include "swcore/common/Tuple.h"

class SWMalla;

/// For each vertex, the faces that share it (at most six listed).
class SWCORE_API SWMallaConnectivity {
 public:
  /// Rows of seven entries: up to six face indices, then their count.
  class SWCORE_API FacesSharingVertex {
   public:
    static constexpr unsigned int kWidth = 7;

    FacesSharingVertex() = default;
    virtual ~FacesSharingVertex() = default;
    FacesSharingVertex(const FacesSharingVertex&) = default;
    FacesSharingVertex& operator=(const FacesSharingVertex&) = default;

    /// `rows` rows of seven zeros.
    void reset(const unsigned int& rows);
    /// Appends `face` to row `v`; a full row (six faces) or a row past the end is left as it is.
    void addFaceToVertex(const unsigned int& v, const unsigned int& face);
    /// Copies row `v`'s faces into `out` and returns their count; 0xFFFFFFFF when `v` ≥ rows.
    unsigned int getFacesSharingVertex(const unsigned int& v, vantor::Tuple6<unsigned int>& out) const;

    unsigned int getRows() const { return rows; }
    unsigned int getTotal() const { return total; }
    const vantor::Array<unsigned int>& getTable() const { return table; }

   private:
    friend class SWMallaConnectivity;
    vantor::Array<unsigned int> table;
    unsigned int rows = 0;
    unsigned int width = kWidth;
    unsigned int total = 0;
  };

  SWMallaConnectivity() = default;
  virtual ~SWMallaConnectivity() = default;
  SWMallaConnectivity(const SWMallaConnectivity&) = default;
  SWMallaConnectivity& operator=(const SWMallaConnectivity&) = default;

  /// Builds the table: for a regular grid by replaying its face generation,
  /// for a custom mesh from its faces in index order (six per vertex at most).
  void create(const SWMalla* mesh);
  void destroy();
  unsigned int getFacesSharingVertex(const unsigned int& v, vantor::Tuple6<unsigned int>& out) const;
  const FacesSharingVertex& getFacesSharingVertex() const { return facesSharingVertex; }

 private:
  FacesSharingVertex facesSharingVertex;
};
