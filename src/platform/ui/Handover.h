// What a segue carries from its source screen to its destination: one struct per kind of
// hand-over, taken by destinations that derive from HandoverReceiver<that struct>. A destination
// that does not take what a segue carries is a bug in the scene table and stops the program.
#pragma once
#include <typeinfo>

namespace platform::ui {

class ViewController;

template <class H>
class HandoverReceiver {
  public:
    virtual ~HandoverReceiver() = default;
    // Called before the destination's view loads.
    virtual void receiveHandover(const H& handover) = 0;
};

// A hand-over of any type, as the segue machinery passes it along.
class AnyHandover {
  public:
    virtual ~AnyHandover() = default;
    // False when the destination takes no hand-over of this type.
    virtual bool deliverTo(ViewController& destination) const = 0;
    virtual const char* typeName() const = 0;
};

template <class H>
class TypedHandover final : public AnyHandover {
  public:
    explicit TypedHandover(const H& value) : value_(value) {}
    bool deliverTo(ViewController& destination) const override {
        auto* receiver = dynamic_cast<HandoverReceiver<H>*>(&destination);
        if (!receiver) return false;
        receiver->receiveHandover(value_);
        return true;
    }
    const char* typeName() const override { return typeid(H).name(); }

  private:
    const H& value_;
};

} // namespace platform::ui
