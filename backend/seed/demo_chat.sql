-- One-to-one chats. Idempotent: fixed ids, created only when missing.
--
--   Harbourview: the administrator (Ada) and the member (Mei) over five days, with a picture,
--   a PDF and a voice note whose objects are stored; the member and the treasurer (Tomás) about
--   dues. All read: the unread messages the dashboards count come from demo_dashboards.sql.
--   Northfield: its administrator and member in a conversation of their own.
--
-- Objects whose metadata carries "seed_base64" get those bytes written by the seeder, which
-- then drops the key. The voice note's bytes are a stand-in: the seed has no encoder, so the
-- note is listed with its length but does not play.

insert into public.conversations (id, user_one_id, user_two_id, association_id)
values
  ('d0000000-0000-4000-8000-000000001001', 'd0000000-0000-4000-8000-000000000101',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000001'),
  ('d0000000-0000-4000-8000-000000001002', 'd0000000-0000-4000-8000-000000000104',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000001'),
  ('d0000000-0000-4000-8000-000000001003', 'd0000000-0000-4000-8000-000000000201',
   'd0000000-0000-4000-8000-000000000202', 'd0000000-0000-4000-8000-000000000002')
on conflict do nothing;

insert into storage.objects (id, bucket_id, name, owner, metadata)
select o.id, 'chat-media', o.name, o.owner,
       jsonb_build_object('mimetype', o.type, 'size', length(decode(o.bytes, 'base64')),
                          'contentLength', length(decode(o.bytes, 'base64')),
                          'cacheControl', 'max-age=3600', 'eTag', md5(o.bytes),
                          'lastModified', to_char(now() at time zone 'utc',
                                                  'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
                          'seed_base64', o.bytes)
from (values
  ('d0000000-0000-4000-8000-000000001101'::uuid,
   'd0000000-0000-4000-8000-000000000101/d0000000-0000-4000-8000-000000001001/1767000000001.png',
   'd0000000-0000-4000-8000-000000000101'::uuid, 'image/png', 'iVBORw0KGgoAAAANSUhEUgAAAEAAAAAwCAIAAAAuKetIAAAAZElEQVR4nO3PUQkAIBTAwJfLbFa2gyH8OITBAtxmr/N1wwUNaEEDWtCAFjSgBQ1oQQNa0IAWNKAFDWhBA1rQgBY0oAUNaEEDWtCAFjSgBQ1oQQNa0IAWNKAFDWhBA1rQgBY8dgELsaUeRqomEwAAAABJRU5ErkJggg=='),
  ('d0000000-0000-4000-8000-000000001102'::uuid,
   'd0000000-0000-4000-8000-000000000104/d0000000-0000-4000-8000-000000001001/1767000000002.pdf',
   'd0000000-0000-4000-8000-000000000104'::uuid, 'application/octet-stream', 'JVBERi0xLjQKMSAwIG9iaiA8PCAvVHlwZSAvQ2F0YWxvZyAvUGFnZXMgMiAwIFIgPj4gZW5kb2JqCjIgMCBvYmogPDwgL1R5cGUgL1BhZ2VzIC9LaWRzIFszIDAgUl0gL0NvdW50IDEgPj4gZW5kb2JqCjMgMCBvYmogPDwgL1R5cGUgL1BhZ2UgL1BhcmVudCAyIDAgUiAvTWVkaWFCb3ggWzAgMCAzMDAgMTQ0XSAvQ29udGVudHMgNCAwIFIgL1Jlc291cmNlcyA8PCAvRm9udCA8PCAvRjEgNSAwIFIgPj4gPj4gPj4gZW5kb2JqCjQgMCBvYmogPDwgL0xlbmd0aCA1OCA+PiBzdHJlYW0KQlQgL0YxIDE4IFRmIDI0IDcyIFRkIChIYXJib3VydmlldyBtaW51dGVzKSBUaiBFVAplbmRzdHJlYW0gZW5kb2JqCjUgMCBvYmogPDwgL1R5cGUgL0ZvbnQgL1N1YnR5cGUgL1R5cGUxIC9CYXNlRm9udCAvSGVsdmV0aWNhID4+IGVuZG9iagp0cmFpbGVyIDw8IC9Sb290IDEgMCBSID4+CiUlRU9GCg=='),
  ('d0000000-0000-4000-8000-000000001103'::uuid,
   'd0000000-0000-4000-8000-000000000101/d0000000-0000-4000-8000-000000001001/1767000000003.m4a',
   'd0000000-0000-4000-8000-000000000101'::uuid, 'audio/mp4', encode('voice note stand-in', 'base64'))
) as o(id, name, owner, type, bytes)
where exists (select 1 from public.conversations c where c.id = 'd0000000-0000-4000-8000-000000001001')
on conflict do nothing;

insert into public.messages (id, conversation_id, sender_id, receiver_id, message, type, media_url,
                             file_name, file_size, mime_type, duration, is_read, created_at)
select m.id, m.conversation_id, m.sender_id, m.receiver_id, m.message, m.type, m.media_url,
       m.file_name, m.file_size, m.mime_type, m.duration, m.is_read,
       date_trunc('minute', now()) - m.age
from (values
  ('d0000000-0000-4000-8000-000000001201'::uuid, 'd0000000-0000-4000-8000-000000001001'::uuid,
   'd0000000-0000-4000-8000-000000000101'::uuid, 'd0000000-0000-4000-8000-000000000104'::uuid,
   'Hi Mei, welcome to Harbourview! Let me know if you need anything.', 'text', null, null,
   null::bigint, null, null::int, true, interval '5 days 3 hours'),
  ('d0000000-0000-4000-8000-000000001202', 'd0000000-0000-4000-8000-000000001001',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000101',
   'Thank you! When is the next general meeting?', 'text', null, null, null, null, null, true,
   interval '5 days 2 hours'),
  ('d0000000-0000-4000-8000-000000001203', 'd0000000-0000-4000-8000-000000001001',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000104',
   'Image', 'image',
   'd0000000-0000-4000-8000-000000000101/d0000000-0000-4000-8000-000000001001/1767000000001.png',
   'venue.png', 157, 'image/png', null, true, interval '2 days 4 hours'),
  ('d0000000-0000-4000-8000-000000001204', 'd0000000-0000-4000-8000-000000001001',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000101',
   'minutes-draft.pdf', 'file',
   'd0000000-0000-4000-8000-000000000104/d0000000-0000-4000-8000-000000001001/1767000000002.pdf',
   'minutes-draft.pdf', 442, 'application/octet-stream', null, true, interval '1 day 2 hours'),
  ('d0000000-0000-4000-8000-000000001205', 'd0000000-0000-4000-8000-000000001001',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000104',
   'Voice note', 'voice',
   'd0000000-0000-4000-8000-000000000101/d0000000-0000-4000-8000-000000001001/1767000000003.m4a',
   'voice_1767000000003.m4a', null, 'audio/mp4', 7, true, interval '3 hours'),
  ('d0000000-0000-4000-8000-000000001206', 'd0000000-0000-4000-8000-000000001001',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000101',
   'Got it, see you on Thursday.', 'text', null, null, null, null, null, true,
   interval '20 minutes'),
  ('d0000000-0000-4000-8000-000000001211', 'd0000000-0000-4000-8000-000000001002',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000102',
   'Hi Tomás, did my dues payment come through?', 'text', null, null, null, null, null, true,
   interval '1 day 5 hours'),
  ('d0000000-0000-4000-8000-000000001212', 'd0000000-0000-4000-8000-000000001002',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000104',
   'Yes, it is recorded. Thanks!', 'text', null, null, null, null, null, true,
   interval '2 hours'),
  ('d0000000-0000-4000-8000-000000001213', 'd0000000-0000-4000-8000-000000001002',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000104',
   'The receipt is in your finance page.', 'text', null, null, null, null, null, true,
   interval '1 hour 55 minutes'),
  ('d0000000-0000-4000-8000-000000001221', 'd0000000-0000-4000-8000-000000001003',
   'd0000000-0000-4000-8000-000000000201', 'd0000000-0000-4000-8000-000000000202',
   'Nina, the alumni dinner list is ready.', 'text', null, null, null, null, null, true,
   interval '1 day'),
  ('d0000000-0000-4000-8000-000000001222', 'd0000000-0000-4000-8000-000000001003',
   'd0000000-0000-4000-8000-000000000202', 'd0000000-0000-4000-8000-000000000201',
   'Great, I will share it.', 'text', null, null, null, null, null, false, interval '4 hours')
) as m(id, conversation_id, sender_id, receiver_id, message, type, media_url, file_name,
       file_size, mime_type, duration, is_read, age)
where exists (select 1 from public.conversations c where c.id = m.conversation_id)
on conflict (id) do nothing;
