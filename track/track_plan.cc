#include "track/track_plan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/thread_beside.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sb {

namespace {

// The x block goes out in pieces of at least this size while it is computed:
// a write per batch of the recurrence would be many small ones.
constexpr size_t kStreamPiece = size_t{1} << 20;

// Batches of a few hundred segments keep the worker busy without a hand-over
// per record.
constexpr size_t kBatch = 256;
// While the worker is behind, batches waiting for it are joined up to this
// many segments: fewer hand-overs, and one block of memory that stays warm.
constexpr size_t kMergedBatch = 8192;
// The recurrence tells a waiting file stream how far it has got at least
// this often, within a long batch too.
constexpr size_t kProgressStep = size_t{128} << 10;

#if defined(__linux__)
// Blocks from this size on are mapped on their own, in large pages: on a
// virtual machine a first touch of a small page costs about as much as
// writing it to a file, a large page about thirty times less per byte.
constexpr size_t kMappedBlockSize = size_t{1} << 20;
constexpr size_t kLargePage = size_t{2} << 20;

// The length of a mapping for `size` bytes that starts on a large page:
// whole large pages, so that the last one too can be a large page (a short
// line's two blocks fit in one). Small pages for the rest would cost more
// time than the memory it leaves unused is worth.
size_t mapped_length(size_t size) { return (size + kLargePage - 1) & ~(kLargePage - 1); }

char* map_in_large_pages(size_t length) {
  // Room to move the start onto a large page, the slack given back after.
  const size_t room = length + kLargePage;
  void* p = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  const uintptr_t end = start + room;
  const uintptr_t used_end = (aligned + length + 4095) & ~uintptr_t{4095};
  if (end > used_end) ::munmap(reinterpret_cast<void*>(used_end), end - used_end);
  // Only advice: the block works the same when it is not taken.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}
#endif

}  // namespace

PlanBlock::PlanBlock(size_t size) : size_(size) {
#if defined(__linux__)
  if (size >= kMappedBlockSize) {
    mapped_length_ = mapped_length(size);
    data_ = map_in_large_pages(mapped_length_);
    if (data_) {
      mapped_ = true;
      return;
    }
  }
#endif
  data_ = new char[size];
}

void PlanBlock::prepare(size_t from, size_t to) const {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
  if (!mapped_ || from >= to || to > size_) return;
  constexpr uintptr_t kPage = 4096;
  const auto first = reinterpret_cast<uintptr_t>(data_ + from) & ~(kPage - 1);
  const auto last = reinterpret_cast<uintptr_t>(data_ + to);
  // Only advice: a kernel without it leaves the pages to the first write.
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)to;
#endif
}

PlanBlock& PlanBlock::operator=(PlanBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    mapped_length_ = std::exchange(other.mapped_length_, 0);
  }
  return *this;
}

void PlanBlock::release() {
  if (!data_) return;
#if defined(__linux__)
  if (mapped_) {
    ::munmap(data_, mapped_length_);
    data_ = nullptr;
    return;
  }
#endif
  delete[] data_;
  data_ = nullptr;
}

TrackPlan::Point TrackPlan::point(int32_t i) const {
  require_whole();
  finish();
  Point p;
  if (i < 0 || i >= size_) return p;
  // Only the leading points can be integers, so the offset of point i is the
  // integer points' bytes plus 10 bytes per real before it.
  size_t offset = 0;
  int32_t index = 0;
  while (index < i) {
    uint16_t tag;
    std::memcpy(&tag, x_data() + offset, 2);
    if (tag != kIntegerTag) {
      offset += 10 * static_cast<size_t>(i - index);
      break;
    }
    offset += 4;
    ++index;
  }
  uint16_t tag;
  std::memcpy(&tag, x_data() + offset, 2);
  if (tag == kIntegerTag) {
    int16_t x, y;
    std::memcpy(&x, x_data() + offset + 2, 2);
    std::memcpy(&y, y_data() + offset + 2, 2);
    return {State::integer, static_cast<double>(x), static_cast<double>(y)};
  }
  double x, y;
  std::memcpy(&x, x_data() + offset + 2, 8);
  std::memcpy(&y, y_data() + offset + 2, 8);
  return {State::real, x, y};
}

// A second thread that computes handed-over segments in order.
class TrackPlan::Worker {
 public:
  explicit Worker(const TrackPlan& plan)
      : plan_(plan), thread_(start_thread_beside([this] { run(); })) {}

  // Takes the segments and leaves `segments` empty, with the room of a
  // batch the worker is done with where there is one: the batches' memory
  // goes round between the two threads instead of being allocated anew.
  // While the worker is behind, the segments join the last batch waiting
  // for it, which it then computes in one go.
  void hand_over(std::vector<Segment>& segments) {
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty() && queue_.back().size() + segments.size() <= kMergedBatch) {
        std::vector<Segment>& last = queue_.back();
        if (last.capacity() < kMergedBatch) last.reserve(kMergedBatch);
        last.insert(last.end(), segments.begin(), segments.end());
        segments.clear();
      } else {
        queue_.push_back(std::move(segments));
        segments = std::exchange(spare_, {});
        queued = true;
      }
    }
    if (segments.capacity() < kBatch) segments.reserve(kBatch);
    if (queued) ready_.notify_one();
  }

  // No more hand-overs: the worker stops once it has computed everything.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }
  void join() { thread_.join(); }

 private:
  void run() {
    std::vector<Segment> segments;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (segments.capacity() > spare_.capacity()) {
          segments.clear();
          spare_.swap(segments);
        }
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        segments = std::move(queue_.front());
        queue_.pop_front();
      }
      plan_.compute(segments);
    }
  }

  const TrackPlan& plan_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<Segment>> queue_;
  // A computed batch's memory, for the next hand-over.
  std::vector<Segment> spare_;
  bool closed_ = false;
  // Last, so that it starts once everything it uses exists.
  std::thread thread_;
};

// Backs the plan's two blocks (each `size` bytes, one after the other in
// `blocks`) with memory from their far end towards the point the
// computation has reached, while it runs.
class TrackPlan::Preparer {
 public:
  Preparer(const PlanBlock& blocks, size_t size, const std::atomic<size_t>& front)
      : blocks_(blocks),
        size_(size),
        front_(front),
        thread_(start_thread_beside([this] { run(); })) {}
  ~Preparer() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
  }

 private:
  void run() {
    constexpr size_t kStep = size_t{2} << 20;
    for (size_t end = size_; end > 0 && !stop_.load(std::memory_order_relaxed);) {
      if (end <= front_.load(std::memory_order_acquire)) return;
      const size_t begin = end > kStep ? end - kStep : 0;
      blocks_.prepare(begin, end);
      blocks_.prepare(size_ + begin, size_ + end);
      end = begin;
    }
  }

  const PlanBlock& blocks_;
  const size_t size_;
  const std::atomic<size_t>& front_;
  std::atomic<bool> stop_ = false;
  // Last, so that it starts once everything it uses exists.
  std::thread thread_;
};

TrackPlan::TrackPlan() = default;

TrackPlan::~TrackPlan() {
  // Points laid but never looked at cannot be looked at any more: a check,
  // which only lays the track, leaves them uncomputed.
  pending_.clear();
  finish();
  preparer_.reset();
}

void TrackPlan::allocate(int32_t extent) {
  finish();
  preparer_.reset();
  extent_ = extent;
  size_ = 0;
  x_used_ = y_used_ = 0;
  const size_t whole = 10 * (static_cast<size_t>(extent) + 1);
  // A window goes round in whole points; it needs the recurrence on a
  // second thread, which waits for the stream while the caller lays on.
  const size_t window = window_wanted_ / 10 * 10;
  window_ = background_ && window >= 40 && whole > 2 * window ? window : 0;
  window_start_ = SIZE_MAX;
  released_.store(0);
  window_piece_.store(window_ != 0 ? std::min(kStreamPiece, window_ / 2) : 0);
  const size_t capacity = window_ != 0 ? kStartRoom + window_ : whole;
  if (capacity > capacity_) {
    blocks_ = PlanBlock(2 * capacity);
    capacity_ = capacity;
  }
  allocated_ = true;
  computed_ = 0;
  front_.store(0, std::memory_order_relaxed);
  x0_ = y0_ = x1_ = y1_ = 0;
  // A window (a large page a block) is backed by the recurrence's first
  // writes: a thread backing it ahead would hold the address space while
  // the run's own thread reads on and needs it (to grow malloc's heap).
  if (background_ && blocks_.mapped() && window_ == 0) {
    try {
      preparer_ = std::make_unique<Preparer>(blocks_, capacity_, front_);
    } catch (const std::system_error&) {
      // Without a thread the memory is backed as it is first written.
    }
  }
}

TrackPlan::TrackPlan(TrackPlan&& other) noexcept { *this = std::move(other); }

TrackPlan& TrackPlan::operator=(TrackPlan&& other) noexcept {
  if (this != &other) {
    finish();
    other.finish();
    preparer_.reset();
    other.preparer_.reset();
    allocated_ = other.allocated_;
    window_wanted_ = other.window_wanted_;
    window_ = std::exchange(other.window_, 0);
    window_start_ = other.window_start_;
    window_piece_.store(other.window_piece_.load());
    released_.store(other.released_.load());
    extent_ = other.extent_;
    size_ = other.size_;
    capacity_ = std::exchange(other.capacity_, 0);
    x_used_ = other.x_used_;
    y_used_ = other.y_used_;
    blocks_ = std::move(other.blocks_);
    background_ = other.background_;
    computed_ = other.computed_;
    x0_ = other.x0_;
    y0_ = other.y0_;
    x1_ = other.x1_;
    y1_ = other.y1_;
    front_.store(other.front_.load());
    other.allocated_ = false;
    other.extent_ = other.size_ = 0;
    other.x_used_ = other.y_used_ = other.computed_ = 0;
  }
  return *this;
}

// Claims the points up to `last` and leaves their values to compute().
void TrackPlan::claim(int64_t last, bool curve, double curvature) {
  const int64_t count = points_up_to(last);
  if (count == 0) return;
  if (window_start_ == SIZE_MAX) window_start_ = x_used_;
  pending_.push_back({count, curve, curvature});
  x_used_ += 10 * static_cast<size_t>(count);
  y_used_ += 10 * static_cast<size_t>(count);
  size_ += static_cast<int32_t>(count);
  if (background_ && pending_.size() >= kBatch) hand_over();
}

void TrackPlan::hand_over() {
  if (!worker_) {
    try {
      worker_ = std::make_unique<Worker>(*this);
    } catch (const std::system_error&) {
      // No thread to be had: the points are computed when looked at.
      background_ = false;
      return;
    }
  }
  worker_->hand_over(pending_);
}

void TrackPlan::finish() const {
  const std::lock_guard lock(finishing_);
  if (worker_) {
    worker_->close();
    worker_->join();
    worker_.reset();
  }
  if (!pending_.empty()) {
    compute(pending_);
    pending_.clear();
  }
}

namespace {

// The two recurrences, each in its own loop. The write positions and the
// last two points live in locals: stores through the char blocks could
// otherwise alias them and force them back to memory on every point.
struct Walk {
  char* px;
  char* py;
  double x0, y0, x1, y1;

  void put(double x, double y) {
    constexpr uint16_t tag = TrackPlan::kRealTag;
    std::memcpy(px, &tag, 2);
    std::memcpy(px + 2, &x, 8);
    std::memcpy(py, &tag, 2);
    std::memcpy(py + 2, &y, 8);
    px += 10;
    py += 10;
    x0 = x1;
    y0 = y1;
    x1 = x;
    y1 = y;
  }

  void straight(int64_t count) {
    for (int64_t n = 0; n < count; ++n) put(x1 + (x1 - x0), y1 + (y1 - y0));
  }

  void curve(int64_t count, double curvature) {
    for (int64_t n = 0; n < count; ++n) {
      const double dx = x1 - x0;
      const double dy = y1 - y0;
      put(x1 + (dx + curvature * dy), y1 + (dy - curvature * dx));
    }
  }
};

}  // namespace

// The hot loop of a build. The caller's thread writes the plan's other
// fields while the track is laid, beside the ones read here: they are read
// once a batch (in a window, once a piece), not once a segment, so that
// the two threads do not pass their memory back and forth.
void TrackPlan::compute(const std::vector<Segment>& segments) const {
  char* const x_block = x_data();
  char* const y_block = y_data();
  size_t at = computed_;
  size_t announced = at;
  Walk walk{x_block + place_of(at), y_block + place_of(at), x0_, y0_, x1_, y1_};
  // In a window, how far the recurrence may write in one piece: up to
  // where the window wraps round, and only over bytes the stream has
  // written.
  size_t piece_end = window_ == 0 ? SIZE_MAX : 0;
  for (const Segment& segment : segments) {
    for (int64_t left = segment.count; left > 0;) {
      if (at + 10 > piece_end) {
        piece_end = writable_end(at);
        // Once nobody writes the file, nobody reads the values either: the
        // window is left as it is, as the stream may still be reading it.
        if (piece_end == 0) {
          at += 10 * static_cast<size_t>(left);
          break;
        }
        walk.px = x_block + place_of(at);
        walk.py = y_block + place_of(at);
      }
      const int64_t run = std::min(left, static_cast<int64_t>((piece_end - at) / 10));
      if (segment.curve) {
        walk.curve(run, segment.curvature);
      } else {
        walk.straight(run);
      }
      at += 10 * static_cast<size_t>(run);
      left -= run;
    }
    // A long batch lets a stream waiting for its piece go on before its end.
    if (at - announced >= kProgressStep) {
      front_.store(at);
      announce_progress();
      announced = at;
    }
  }
  x0_ = walk.x0;
  y0_ = walk.y0;
  x1_ = walk.x1;
  y1_ = walk.y1;
  computed_ = at;
  front_.store(computed_);
  announce_progress();
}

size_t TrackPlan::writable_end(size_t offset) const {
  const size_t wrap = wrap_after(offset);
  size_t released = released_.load();
  if (released + window_ < offset + 10) {
    // The stream is to see what is computed before the recurrence waits
    // for it.
    front_.store(offset);
    announce_progress();
    std::unique_lock lock(progress_mutex_);
    room_.wait(lock, [&] {
      released = released_.load();
      return abandoned_ || released + window_ >= offset + 10;
    });
    if (abandoned_) return 0;
  }
  return std::min(wrap, released + window_);
}

void TrackPlan::release(size_t offset) const {
  released_.store(offset);
  // Taken and let go so that a recurrence between its test and its wait
  // cannot miss it.
  { const std::lock_guard lock(progress_mutex_); }
  room_.notify_all();
}

void TrackPlan::announce_progress() const {
  // A stream is woken only for as much as it waits for: a batch is far
  // smaller than a piece. (Both sides store, then load the other's
  // figure, in one total order: one of them sees the other's.)
  if (front_.load() < awaited_.load()) return;
  // Taken and let go so that a stream between its test and its wait
  // cannot miss the news.
  { const std::lock_guard lock(progress_mutex_); }
  progress_.notify_all();
}

TrackPlan::Progress TrackPlan::wait_for_progress(size_t least) const {
  std::unique_lock lock(progress_mutex_);
  awaited_.store(least);
  progress_.wait(lock, [&] {
    return sealed_ || abandoned_ || front_.load() >= least;
  });
  return {front_.load(std::memory_order_acquire), sealed_, abandoned_};
}

void TrackPlan::abandon_stream() const {
  {
    const std::lock_guard lock(progress_mutex_);
    abandoned_ = true;
  }
  progress_.notify_all();
  room_.notify_all();
}

TrackPlan::Progress TrackPlan::wait_for_laid_bytes(size_t sent) const {
  std::unique_lock lock(progress_mutex_);
  progress_.wait(lock, [&] {
    // A piece is worth writing once it is large; a window's pieces are
    // half of it. (Known only once allocated, so looked at on each wake.)
    const size_t piece = window_piece_.load();
    size_t least = sent + (piece != 0 ? piece : kStreamPiece);
    if (sealed_) {
      // The rest of a whole plan is given from the finished plan; a window
      // gives each byte as it is computed.
      if (piece == 0) return true;
      least = std::min(least, sealed_used_);
    }
    // Stored before front_ is loaded: the recurrence stores front_ before
    // it loads this, so one of the two sees the other's.
    awaited_.store(least);
    return abandoned_ || front_.load() >= least;
  });
  return {front_.load(std::memory_order_acquire), sealed_, abandoned_};
}

void TrackPlan::seal() {
  if (sealed_) return;
  {
    // A file written ahead from the plan may be finishing it on its own
    // thread already.
    const std::lock_guard lock(finishing_);
    if (worker_ && !pending_.empty()) hand_over();
  }
  {
    const std::lock_guard lock(progress_mutex_);
    sealed_ = true;
    sealed_used_ = x_used_;
  }
  progress_.notify_all();
  // A window's points are computed here when no second thread could be had
  // for them; the stream writes them on its own thread meanwhile.
  if (window_ != 0) {
    const std::lock_guard lock(finishing_);
    if (!pending_.empty()) {
      compute(pending_);
      pending_.clear();
    }
  }
}

// The plan's file, piece by piece: the x block's computed bytes while the
// track is laid, then (once sealed, every point computed) the rest of it,
// its unset elements, the y block and its unset elements.
//
// When the plan is expected to reach the line's end, the y block's computed
// bytes go out while the track is laid too, at the place the x part of a
// whole plan leaves them: after point extent - 2 every later point is unset.
// A plan that ends elsewhere makes the file be written again whole
// (GuessedWrong).
class TrackPlan::FileStream : public ByteStream {
 public:
  FileStream(const TrackPlan& plan, bool whole_plan_expected)
      : plan_(plan), whole_plan_expected_(whole_plan_expected) {}

  std::optional<Piece> next() override {
    if (y_piece_) return std::exchange(y_piece_, std::nullopt);
    if (part_ == Part::laying) return next_laid();
    const Progress progress = plan_.wait_for_progress(0);
    if (progress.abandoned) throw PlanStreamAbandoned();
    switch (part_) {
      case Part::laying:
        break;
      case Part::x_unset:
        part_ = Part::y;
        return Piece(zeros_, x_part_ - zeros_.size());
      case Part::y:
        part_ = Part::y_unset;
        return Piece(plan_.y_block().substr(y_sent_), x_part_ + y_sent_);
      case Part::y_unset:
        part_ = Part::done;
        return Piece(zeros_, 2 * x_part_ - zeros_.size());
      case Part::done:
        break;
    }
    return std::nullopt;
  }

  void abandon() override { plan_.abandon_stream(); }

 private:
  enum class Part { laying, x_unset, y, y_unset, done };
  struct PlanStreamAbandoned : std::exception {
    const char* what() const noexcept override { return "the plan's file is no longer wanted"; }
  };

  // While the track is laid: the bytes computed since the last piece, then
  // the rest once sealed. In a window, the pieces given before are written
  // when this is called, so their bytes are let go for the recurrence.
  std::optional<Piece> next_laid() {
    if (windowed_) plan_.release(sent_);
    const Progress progress = plan_.wait_for_laid_bytes(sent_);
    if (progress.abandoned) throw PlanStreamAbandoned();
    // Whether the plan keeps a window is known once it has computed bytes.
    if (!windowed_ && progress.computed > 0 && plan_.window_ != 0) {
      if (!whole_plan_expected_) {
        throw std::logic_error("a window of the track plan streamed without its y block's place");
      }
      windowed_ = true;
    }
    if (!windowed_) {
      if (!progress.sealed) return computed_pieces(progress.computed);
      return rest_of_x();
    }
    if (progress.computed > sent_) return computed_pieces(progress.computed);
    zeros_.assign(2 * static_cast<size_t>(std::max(plan_.unset_count(), 0)), '\0');
    x_part_ = sent_ + zeros_.size();
    if (x_part_ != *y_place_) {
      throw std::logic_error("a window of the track plan that ends before the line's end");
    }
    // The y block went out beside the x block.
    part_ = Part::y_unset;
    return Piece(zeros_, sent_);
  }

  // The x bytes computed since the last piece, and the y bytes beside them
  // where their place is known; in a window, only up to where it wraps
  // round.
  Piece computed_pieces(size_t reach) {
    if (whole_plan_expected_ && !y_place_) y_place_ = plan_.whole_plan_x_part();
    reach = std::min(reach, plan_.wrap_after(sent_));
    const size_t place = plan_.place_of(sent_);
    const Piece x(std::string_view(plan_.x_data() + place, reach - sent_), sent_);
    if (y_place_ && *y_place_ > 0) {
      y_piece_ = Piece(std::string_view(plan_.y_data() + place, reach - sent_), *y_place_ + sent_);
      y_sent_ = reach;
    }
    sent_ = reach;
    return x;
  }

  // Once sealed: the x bytes not yet given, with the place of what follows.
  Piece rest_of_x() {
    const std::string_view x = plan_.x_block();
    zeros_.assign(2 * static_cast<size_t>(std::max(plan_.unset_count(), 0)), '\0');
    x_part_ = x.size() + zeros_.size();
    if (y_sent_ > 0 && x_part_ != *y_place_) throw GuessedWrong();
    part_ = Part::x_unset;
    const Piece rest(x.substr(sent_), sent_);
    sent_ = x.size();
    return rest;
  }

  const TrackPlan& plan_;
  const bool whole_plan_expected_;
  // Whether the plan keeps a window, known from its first computed bytes.
  bool windowed_ = false;
  Part part_ = Part::laying;
  // Bytes of each block given so far.
  size_t sent_ = 0;
  size_t y_sent_ = 0;
  // Where the y block starts when the plan reaches the line's end (0 when
  // that cannot be told), once the plan is allocated.
  std::optional<size_t> y_place_;
  std::optional<Piece> y_piece_;
  size_t x_part_ = 0;
  std::string zeros_;
};

std::unique_ptr<ByteStream> TrackPlan::file_stream(bool whole_plan_expected) const {
  return std::make_unique<FileStream>(*this, whole_plan_expected);
}

}  // namespace sb
