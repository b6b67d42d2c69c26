// Realtime through the official client, with its default protocol version and with 1.0.0:
// database changes, presence and broadcast.
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';

import { eventually, newAssociation, newClient, subscribed, unique } from './support.mjs';

const versions = [
  { name: 'the default protocol', realtime: {} },
  { name: 'protocol 1.0.0', realtime: { vsn: '1.0.0' } },
];

const clients = [];
// Closing the sockets also stops the reconnect timers of a socket the server refused.
after(() => clients.forEach((c) => c.realtime.disconnect()));

function track(client) {
  clients.push(client);
  return client;
}

for (const { name, realtime } of versions) {
  describe(`realtime with ${name}`, () => {
    test('postgres_changes delivers an insert, an update and a delete of a row the user may read', async () => {
      const t = await newAssociation({ realtime });
      track(t.client);
      const got = [];
      const channel = t.client
        .channel(unique('changes-'))
        .on(
          'postgres_changes',
          { event: '*', schema: 'public', table: 'notifications', filter: `user_id=eq.${t.user.id}` },
          (change) => got.push(change),
        );
      await subscribed(channel);
      if (realtime.vsn) assert.equal(t.client.realtime.vsn, realtime.vsn);

      const row = {
        user_id: t.user.id,
        association_id: t.association.id,
        type: 'announcement_posted',
        title: 'live',
        message: 'through realtime',
      };
      const inserted = await t.client.from('notifications').insert(row).select('id').single();
      assert.equal(inserted.error, null);
      // Under row security every subscriber of the table hears every delete (the key only, no
      // filter can apply to it), so frames of other clients' rows are set aside by key.
      const id = inserted.data.id;
      const mine = () => got.filter((g) => (g.new?.id ?? g.old?.id) === id);
      // Each change is checked against the row as it stands when the change is fanned out, so
      // the next write waits for the frame: an update whose row is already gone reaches nobody.
      await eventually(() => mine().length >= 1, 'the insert');
      await t.client.from('notifications').update({ is_read: true }).eq('id', id);
      await eventually(() => mine().length >= 2, 'the update');

      await t.client.from('notifications').delete().eq('id', id);

      await eventually(() => mine().length >= 3, 'the insert, the update and the delete');
      const [insert, update, remove] = mine();
      assert.equal(insert.eventType, 'INSERT');
      assert.equal(insert.schema, 'public');
      assert.equal(insert.table, 'notifications');
      assert.equal(insert.new.id, inserted.data.id);
      assert.equal(insert.new.title, 'live');
      assert.equal(update.eventType, 'UPDATE');
      assert.equal(update.new.is_read, true);
      // Under row security a delete carries the key only.
      assert.equal(remove.eventType, 'DELETE');
      assert.equal(remove.old.id, inserted.data.id);
    });

    test('presence: each client sees the other join, and leave', async () => {
      const topic = unique('room-');
      const a = track(newClient({ realtime }));
      const b = track(newClient({ realtime }));
      const ca = a.channel(topic, { config: { presence: { key: 'alice' } } });
      const cb = b.channel(topic, { config: { presence: { key: 'bob' } } });
      const left = [];
      ca.on('presence', { event: 'leave' }, ({ key }) => left.push(key));
      await subscribed(ca);
      await subscribed(cb);
      assert.equal((await ca.track({ status: 'online' })), 'ok');
      assert.equal((await cb.track({ status: 'away' })), 'ok');

      await eventually(() => Object.keys(ca.presenceState()).length === 2, 'both in presence');
      const state = ca.presenceState();
      assert.equal(state.bob[0].status, 'away');
      assert.equal(state.alice[0].status, 'online');
      await eventually(() => cb.presenceState().alice?.[0]?.status === 'online', 'alice seen by bob');

      await cb.untrack();
      await eventually(() => left.includes('bob'), 'bob leaving');
      assert.deepEqual(Object.keys(ca.presenceState()), ['alice']);
    });

    test('broadcast reaches the other subscribers, and the sender when it asks', async () => {
      const topic = unique('chat-');
      const a = track(newClient({ realtime }));
      const b = track(newClient({ realtime }));
      const atA = [];
      const atB = [];
      const ca = a
        .channel(topic, { config: { broadcast: { self: true, ack: true } } })
        .on('broadcast', { event: 'say' }, (m) => atA.push(m));
      const cb = b.channel(topic).on('broadcast', { event: 'say' }, (m) => atB.push(m));
      await subscribed(ca);
      await subscribed(cb);

      const sent = await ca.send({ type: 'broadcast', event: 'say', payload: { text: 'hello', n: 1 } });
      assert.equal(sent, 'ok');
      await eventually(() => atB.length === 1 && atA.length === 1, 'the broadcast at both');
      assert.deepEqual(atB[0].payload, { text: 'hello', n: 1 });
      assert.equal(atB[0].event, 'say');
      assert.deepEqual(atA[0].payload, { text: 'hello', n: 1 });

      // Another event name is not delivered to a listener of 'say'.
      await cb.send({ type: 'broadcast', event: 'other', payload: {} });
      await cb.send({ type: 'broadcast', event: 'say', payload: { text: 'back' } });
      await eventually(() => atA.length === 2, 'the answer');
      assert.deepEqual(atA[1].payload, { text: 'back' });
      assert.equal(atB.length, 1, 'no echo to a sender that did not ask');
    });
  });
}
