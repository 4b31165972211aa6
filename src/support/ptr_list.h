// PtrList: the one list type of the system, a doubly linked list of item pointers with a
// current position after which new items can be inserted. Whether a list owns its items
// is fixed where it is declared: an owning list (ListOwnership::owning) frees its items
// when cleared or destroyed and hands them out with pop_front as std::unique_ptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

#include "support/failure.h"

namespace talvo {

enum class ListOwnership { owning, borrowing };

template <typename T, ListOwnership Ownership>
class PtrList {
  public:
    static constexpr bool kOwning = Ownership == ListOwnership::owning;
    // What append and add_after_current take and pop_front gives back.
    using Handle = std::conditional_t<kOwning, std::unique_ptr<T>, T*>;

    PtrList() = default;
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;
    ~PtrList() { clear(); }

    // Adds at the end; the current position does not move.
    void append(Handle item) {
        auto node = std::make_unique<Node>(std::move(item));
        node->prev = last_;
        Node* raw = node.get();
        if (last_) {
            last_->next = std::move(node);
        } else {
            first_ = std::move(node);
        }
        last_ = raw;
        ++count_;
    }

    // Makes the first node current; its item, or nullptr for an empty list.
    T* first() {
        current_ = first_.get();
        return current_ ? item_of(current_) : nullptr;
    }

    // Moves to the next node; its item, or nullptr (and no current node) past the end or
    // when there was no current node.
    T* next() {
        if (current_ == nullptr) {
            return nullptr;
        }
        current_ = current_->next.get();
        return current_ ? item_of(current_) : nullptr;
    }

    T* last() const { return last_ ? item_of(last_) : nullptr; }

    // Removes the first node and hands its item back unfreed (empty for an empty list).
    Handle pop_front() {
        if (!first_) {
            return Handle{};
        }
        std::unique_ptr<Node> node = std::move(first_);
        if (current_ == node.get()) {
            current_ = nullptr;
        }
        first_ = std::move(node->next);
        if (first_) {
            first_->prev = nullptr;
        } else {
            last_ = nullptr;
            current_ = nullptr;
        }
        --count_;
        return std::move(node->item);
    }

    // Inserts directly after the current node, which stays current. Fails the assertion
    // "add_after_current with no current" when there is no current node.
    void add_after_current(Handle item) {
        if (current_ == nullptr) {
            report_assertion_failure("add_after_current with no current");
        }
        auto node = std::make_unique<Node>(std::move(item));
        node->prev = current_;
        node->next = std::move(current_->next);
        Node* raw = node.get();
        if (raw->next) {
            raw->next->prev = raw;
        } else {
            last_ = raw;
        }
        current_->next = std::move(node);
        ++count_;
    }

    // Empties the list; an owning list frees its items.
    void clear() {
        while (first_) {
            pop_front();
        }
    }

    std::int32_t count() const { return count_; }

  private:
    struct Node;

  public:
    // Walks the items front to back without touching the current position.
    template <typename Item>
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item*;
        using difference_type = std::ptrdiff_t;
        using pointer = Item* const*;
        using reference = Item*;

        Iterator() = default;
        explicit Iterator(const Node* node) : node_(node) {}
        Item* operator*() const { return item_of(node_); }
        Iterator& operator++() {
            node_ = node_->next.get();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }

      private:
        const Node* node_ = nullptr;
    };
    Iterator<T> begin() { return Iterator<T>(first_.get()); }
    Iterator<T> end() { return Iterator<T>(nullptr); }
    Iterator<const T> begin() const { return Iterator<const T>(first_.get()); }
    Iterator<const T> end() const { return Iterator<const T>(nullptr); }

  private:
    struct Node {
        explicit Node(Handle it) : item(std::move(it)) {}
        Handle item;
        std::unique_ptr<Node> next;
        Node* prev = nullptr;
    };

    static T* item_of(const Node* node) {
        if constexpr (kOwning) {
            return node->item.get();
        } else {
            return node->item;
        }
    }

    std::unique_ptr<Node> first_;
    Node* last_ = nullptr;
    Node* current_ = nullptr;
    std::int32_t count_ = 0;
};

}  // namespace talvo
