// Unit tests run in jsdom, which has no indexed database of its own.
import 'fake-indexeddb/auto';
