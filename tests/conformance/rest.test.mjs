// REST reads and writes as the official client sends them: embeds both ways, counts with and
// without rows, ranges, single-row answers and the errors the client turns into `error`.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newAssociation } from './support.mjs';

const noSuchId = '00000000-0000-4000-8000-000000000000';

// A new association and a notice of its administrator to themselves.
async function setUp() {
  const t = await newAssociation();
  t.note = (row) => ({
    user_id: t.user.id,
    association_id: t.association.id,
    type: 'announcement_posted',
    message: 'from the official client',
    ...row,
  });
  return t;
}

describe('REST through the official client', () => {
  const titles = ['first', 'second', 'third'];

  test('an insert returns its row with a many-to-one embed', async () => {
    const t = await setUp();
    const { data, error, status } = await t.client
      .from('notifications')
      .insert(t.note({ title: 'embedded' }))
      .select('id, title, is_read, association:associations(id, name)')
      .single();
    assert.equal(error, null);
    assert.equal(status, 201);
    assert.equal(data.title, 'embedded');
    assert.equal(data.is_read, false);
    assert.deepEqual(data.association, { id: t.association.id, name: t.association.name });
  });

  test('a one-to-many embed lists the children', async () => {
    const t = await setUp();
    const { data, error } = await t.client
      .from('associations')
      .select('name, users(id, role_slug)')
      .eq('id', t.association.id)
      .single();
    assert.equal(error, null);
    assert.equal(data.name, t.association.name);
    assert.deepEqual(data.users, [{ id: t.user.id, role_slug: 'assoc_admin' }]);
  });

  test('filters on a value with spaces, on the table and on an inner embed', async () => {
    const t = await setUp();
    assert.match(t.association.name, / /);
    const own = await t.client.from('associations').select('id').eq('name', t.association.name);
    assert.equal(own.error, null);
    assert.deepEqual(own.data, [{ id: t.association.id }]);

    const { data, error } = await t.client
      .from('users')
      .select('id, associations!inner(name)')
      .eq('associations.name', t.association.name);
    assert.equal(error, null);
    assert.deepEqual(data, [{ id: t.user.id, associations: { name: t.association.name } }]);
    const none = await t.client
      .from('users')
      .select('id, associations!inner(name)')
      .eq('associations.name', `${t.association.name} else`);
    assert.deepEqual(none.data, []);
  });

  test('counts, ranges, updates and deletes', async () => {
    const t = await setUp();
    const inserted = await t.client
      .from('notifications')
      .insert(titles.map((title) => t.note({ title })), { count: 'exact' });
    assert.equal(inserted.error, null);
    assert.equal(inserted.status, 201);
    assert.equal(inserted.data, null, 'no representation unless asked for');
    assert.equal(inserted.count, 3, 'a write counts the rows it touched');

    const mine = () => t.client.from('notifications').select('id, title', { count: 'exact' }).eq('type', 'announcement_posted').in('title', titles);
    const head = await t.client
      .from('notifications')
      .select('*', { count: 'exact', head: true })
      .in('title', titles);
    assert.equal(head.error, null);
    assert.equal(head.count, 3);
    assert.equal(head.data, null);

    const page = await mine().order('title', { ascending: true }).range(0, 1);
    assert.equal(page.error, null);
    assert.equal(page.count, 3);
    assert.equal(page.status, 206);
    assert.deepEqual(page.data.map((r) => r.title), ['first', 'second']);

    const updated = await t.client
      .from('notifications')
      .update({ is_read: true })
      .eq('id', page.data[0].id)
      .select('is_read')
      .single();
    assert.equal(updated.error, null);
    assert.equal(updated.data.is_read, true);

    const deleted = await t.client
      .from('notifications')
      .delete({ count: 'exact' })
      .eq('id', page.data[1].id)
      .select('id');
    assert.equal(deleted.error, null);
    assert.deepEqual(deleted.data, [{ id: page.data[1].id }]);
    assert.equal(deleted.count, 1);
    const left = await mine().order('title');
    assert.equal(left.count, 2);
    assert.deepEqual(left.data.map((r) => r.title), ['first', 'third']);
  });

  test('single-row answers', async () => {
    const t = await setUp();
    await t.client.from('notifications').insert([t.note({ title: 'twin' }), t.note({ title: 'twin' })]);
    const twins = () => t.client.from('notifications').select('id').eq('title', 'twin');

    const none = await t.client.from('notifications').select('id').eq('id', noSuchId).single();
    assert.equal(none.data, null);
    assert.equal(none.status, 406);
    assert.equal(none.error?.code, 'PGRST116');

    const maybe = await t.client.from('notifications').select('id').eq('id', noSuchId).maybeSingle();
    assert.equal(maybe.error, null);
    assert.equal(maybe.data, null);

    const many = await twins().single();
    assert.equal(many.status, 406);
    assert.equal(many.error?.code, 'PGRST116');
    const manyMaybe = await twins().maybeSingle();
    assert.equal(manyMaybe.error?.code, 'PGRST116');
  });

  test('errors arrive as the client\'s error object', async () => {
    const t = await setUp();
    const cases = [
      {
        name: 'a row the policies refuse',
        run: () => t.client.from('notifications').insert(t.note({ title: 'x', user_id: noSuchId })),
        status: 403,
        code: '42501',
      },
      {
        name: 'an unknown column',
        run: () => t.client.from('notifications').select('no_such_column'),
        status: 400,
        code: '42703',
      },
      {
        name: 'an unknown table',
        run: () => t.client.from('no_such_table').select('*'),
        status: 404,
        code: 'PGRST205',
      },
      {
        name: 'a value of the wrong type',
        run: () => t.client.from('notifications').select('id').eq('id', 'not-a-uuid'),
        status: 400,
        code: '22P02',
      },
    ];
    for (const c of cases) {
      const { data, error, status } = await c.run();
      assert.equal(data, null, c.name);
      assert.equal(status, c.status, `${c.name}: ${JSON.stringify(error)}`);
      assert.equal(error?.code, c.code, c.name);
      assert.equal(typeof error?.message, 'string', c.name);
    }
  });
});
