// A list of objects that carry their own links (derive from ListLinks<T>):
// inserting and unlinking allocate nothing, so the end of the process may
// change the list inside a failing allocation. Not thread-safe: the owner's
// lock guards the list and the links; the list owns none of its objects.
#ifndef SOLVARIUM_PLATFORM_INTRUSIVE_LIST_H_
#define SOLVARIUM_PLATFORM_INTRUSIVE_LIST_H_

namespace solvarium {
namespace platform {

template <typename T>
class IntrusiveList;

template <typename T>
class ListLinks {
 private:
  friend class IntrusiveList<T>;
  T* previous_ = nullptr;
  T* next_ = nullptr;
};

template <typename T>
class IntrusiveList {
 public:
  constexpr IntrusiveList() = default;

  T* front() const { return head_; }
  static T* next(const T* item) { return links(item)->next_; }

  void pushFront(T* item) {
    links(item)->previous_ = nullptr;
    links(item)->next_ = head_;
    if (head_ != nullptr) links(head_)->previous_ = item;
    head_ = item;
  }

  // Takes `item` out; does nothing when it is not listed.
  void unlink(T* item) {
    ListLinks<T>* const own = links(item);
    if (own->previous_ == nullptr && head_ != item) return;
    if (own->previous_ != nullptr) links(own->previous_)->next_ = own->next_;
    if (own->next_ != nullptr) links(own->next_)->previous_ = own->previous_;
    if (head_ == item) head_ = own->next_;
    own->previous_ = own->next_ = nullptr;
  }

  // Takes the first item out; nullptr when the list is empty.
  T* popFront() {
    T* const first = head_;
    if (first != nullptr) unlink(first);
    return first;
  }

 private:
  static ListLinks<T>* links(T* item) { return item; }
  static const ListLinks<T>* links(const T* item) { return item; }

  T* head_ = nullptr;
};

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_INTRUSIVE_LIST_H_
