#pragma once

namespace vantor {

/// The cosine and sine of a wave's `angle` (degrees about the vertical
/// axis), kept as derived — or as read from a stream — for as long as the
/// angle keeps the value they belong to. A host that animates the angle
/// through the pool writes the angle alone: the host-thread `sync` then
/// derives the pair again, and a worker in between derives it on the fly
/// (`current`) without storing it.
class RotationPair {
 public:
  /// How the kind turns degrees into the pair (its precision is the kind's).
  using Derive = void (*)(float degrees, float& c, float& s);

  RotationPair(float degrees, Derive deriveFn) : derive(deriveFn) { set(degrees); }

  /// Derives the pair of `degrees` and stores it.
  void set(float degrees) {
    derive(degrees, cosine, sine);
    pairAngle = degrees;
  }
  /// Stores a pair as given (a stream's) for `degrees`.
  void adopt(float degrees, float c, float s) {
    cosine = c;
    sine = s;
    pairAngle = degrees;
  }
  /// Host thread: derives the pair again when `degrees` is not the angle it belongs to.
  void sync(float degrees) {
    if (degrees != pairAngle) set(degrees);
  }
  /// The pair for `degrees`: the stored one while the angle is unchanged.
  void current(float degrees, float& c, float& s) const {
    if (degrees == pairAngle) {
      c = cosine;
      s = sine;
    } else {
      derive(degrees, c, s);
    }
  }

  float getCos() const { return cosine; }
  float getSin() const { return sine; }

 private:
  Derive derive;
  float cosine = 1.0f;
  float sine = 0.0f;
  float pairAngle = 0.0f;  // the angle the stored pair belongs to
};

}  // namespace vantor
