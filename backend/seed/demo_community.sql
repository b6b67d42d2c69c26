-- The community: some forty posts over the last weeks by the Harbourview demo users, a few with
-- pictures, a share and a share of a removed post, threaded comments, reactions, Mei's profile
-- with a text and a cover, two platform broadcasts delivered to both associations (one with a
-- picture) with a member's re-share, and posts of Northfield that Harbourview never sees.
-- Idempotent: every row has a fixed id and is only created when missing. The pictures' bytes are
-- drawn by the seed program (objects marked "kelmar_seed_colour").
--
--   Harbourview: admin@ (Ada), treasurer@ (Tomás), secretary@ (Sara), member@ (Mei), admin2@ (Bola)
--   Northfield:  other-admin@ (Oliver), other-member@ (Nina)

-- Pictures -------------------------------------------------------------------------------------

insert into storage.objects (id, bucket_id, name, owner, metadata)
values
  ('d0000000-0000-4000-8000-0000000c0f01', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000001.png',
   'd0000000-0000-4000-8000-000000000104',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#7C3AED"}'),
  ('d0000000-0000-4000-8000-0000000c0f02', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000002.png',
   'd0000000-0000-4000-8000-000000000104',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#10B981"}'),
  ('d0000000-0000-4000-8000-0000000c0f03', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000101/1765000000000003.png',
   'd0000000-0000-4000-8000-000000000101',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#F59E0B"}'),
  ('d0000000-0000-4000-8000-0000000c0f04', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000103/1765000000000004.png',
   'd0000000-0000-4000-8000-000000000103',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#EF4444"}'),
  ('d0000000-0000-4000-8000-0000000c0f05', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000103/1765000000000005.png',
   'd0000000-0000-4000-8000-000000000103',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#35134A"}'),
  ('d0000000-0000-4000-8000-0000000c0f06', 'community-media',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000006.png',
   'd0000000-0000-4000-8000-000000000104',
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#C4A1FF"}'),
  ('d0000000-0000-4000-8000-0000000c0f07', 'platform-broadcast-media',
   'broadcasts/1765000000000007.png', null,
   '{"mimetype":"image/png","size":1,"cacheControl":"3600","kelmar_seed_colour":"#2563EB"}')
on conflict do nothing;

-- Posts ----------------------------------------------------------------------------------------
-- Forty Harbourview posts, one every eighteen hours going back about a month, by turns of the
-- five active users.

insert into public.community_posts (id, association_id, author_user_id, post_kind, body, created_at)
select ('d0000000-0000-4000-8000-0000000c1' || lpad(g::text, 3, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001',
       (array['d0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000101',
              'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000102',
              'd0000000-0000-4000-8000-000000000106'])[1 + g % 5]::uuid,
       'post',
       (array['Thank you to everyone who came to the harbour clean-up this weekend! We filled '
              || 'twelve bags and found an old anchor.',
              'Reminder: the community garden needs volunteers on Saturday morning. Gloves and '
              || 'coffee provided.',
              'The minutes of the last general meeting are up in the documents library.',
              'Does anyone have a ladder I could borrow for an afternoon? Happy to return the '
              || 'favour.',
              E'Three ideas for the summer fair:\n\n1. A book swap\n2. A kids'' sailing '
              || E'taster\n3. A neighbourhood bake-off\n\nWhich would you join?',
              'Lovely sunset over the pier tonight.',
              'Dues for the new season are open; the treasurer''s desk is at the hall on Tuesdays.',
              'Welcome to our newest members! Say hello below.'])[1 + g % 8],
       now() - make_interval(hours => 18 * g)
from generate_series(1, 40) g
on conflict do nothing;

-- Pictures of four posts.
insert into public.community_post_media (id, post_id, storage_path, mime_type, byte_size, sort_order)
values
  ('d0000000-0000-4000-8000-0000000c2001', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000001.png',
   'image/png', 1, 0),
  ('d0000000-0000-4000-8000-0000000c2002', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000002.png',
   'image/png', 1, 1),
  ('d0000000-0000-4000-8000-0000000c2003', 'd0000000-0000-4000-8000-0000000c1001',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000101/1765000000000003.png',
   'image/png', 1, 0),
  ('d0000000-0000-4000-8000-0000000c2004', 'd0000000-0000-4000-8000-0000000c1012',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000103/1765000000000004.png',
   'image/png', 1, 0),
  ('d0000000-0000-4000-8000-0000000c2005', 'd0000000-0000-4000-8000-0000000c1012',
   'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000103/1765000000000005.png',
   'image/png', 1, 1)
on conflict do nothing;

-- A removed post, a share of it and a share of a live post.
insert into public.community_posts (id, association_id, author_user_id, post_kind, body,
                                    original_post_id, deleted_at, created_at)
values
  ('d0000000-0000-4000-8000-0000000c1101', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000102', 'post', 'Selling two kayaks, message me.', null,
   now() - interval '3 days', now() - interval '9 days'),
  ('d0000000-0000-4000-8000-0000000c1102', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000104', 'share', 'Anyone interested?',
   'd0000000-0000-4000-8000-0000000c1101', null, now() - interval '8 days'),
  ('d0000000-0000-4000-8000-0000000c1103', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'share', 'Great photos from Mei!',
   'd0000000-0000-4000-8000-0000000c1005', null, now() - interval '3 days 2 hours')
on conflict do nothing;

-- Reactions and a threaded discussion.
insert into public.community_post_reactions (post_id, user_id)
select p.id, u.id
from (values ('d0000000-0000-4000-8000-0000000c1001'::uuid), ('d0000000-0000-4000-8000-0000000c1005'),
             ('d0000000-0000-4000-8000-0000000c1008'), ('d0000000-0000-4000-8000-0000000c1012')) p(id),
     (values ('d0000000-0000-4000-8000-000000000101'::uuid), ('d0000000-0000-4000-8000-000000000103'),
             ('d0000000-0000-4000-8000-000000000106')) u(id)
on conflict do nothing;

insert into public.community_post_comments (id, post_id, association_id, parent_comment_id,
                                            author_user_id, body, created_at)
values
  ('d0000000-0000-4000-8000-0000000c3001', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001', null, 'd0000000-0000-4000-8000-000000000101',
   'The book swap gets my vote.', now() - interval '3 days 10 hours'),
  ('d0000000-0000-4000-8000-0000000c3002', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-0000000c3001',
   'd0000000-0000-4000-8000-000000000104', 'I can bring two boxes of books.',
   now() - interval '3 days 9 hours'),
  ('d0000000-0000-4000-8000-0000000c3003', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-0000000c3002',
   'd0000000-0000-4000-8000-000000000103', 'Perfect, I will set up a table.',
   now() - interval '3 days 8 hours'),
  ('d0000000-0000-4000-8000-0000000c3004', 'd0000000-0000-4000-8000-0000000c1005',
   'd0000000-0000-4000-8000-000000000001', null, 'd0000000-0000-4000-8000-000000000102',
   'Sailing taster for the kids, please!', now() - interval '3 days 2 hours')
on conflict do nothing;

insert into public.community_profiles (user_id, bio, show_location, cover_image_path)
values ('d0000000-0000-4000-8000-000000000104',
        'Photographer and gardener. I look after the community garden''s tomatoes.', true,
        'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/1765000000000006.png')
on conflict do nothing;

-- Northfield's own posts.
insert into public.community_posts (id, association_id, author_user_id, post_kind, body, created_at)
values
  ('d0000000-0000-4000-8000-0000000c1201', 'd0000000-0000-4000-8000-000000000002',
   'd0000000-0000-4000-8000-000000000201', 'post', 'Reunion dinner tickets are on sale.',
   now() - interval '2 days'),
  ('d0000000-0000-4000-8000-0000000c1202', 'd0000000-0000-4000-8000-000000000002',
   'd0000000-0000-4000-8000-000000000202', 'post', 'Found my old class photo from 2004!',
   now() - interval '5 days')
on conflict do nothing;

-- Platform broadcasts --------------------------------------------------------------------------

insert into public.platform_broadcast_posts (id, body, created_at, published_by_super_admin_id)
values
  ('d0000000-0000-4000-8000-0000000c4001',
   'New on Kelmar: share photos in your community feed and keep the conversation going in threads.',
   now() - interval '2 days 6 hours',
   (select s.id from public.super_admins s where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901')),
  ('d0000000-0000-4000-8000-0000000c4002',
   'Scheduled maintenance on Sunday 02:00-03:00 UTC. Everything else keeps running.',
   now() - interval '12 days',
   (select s.id from public.super_admins s where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'))
on conflict do nothing;

insert into public.platform_broadcast_media (id, broadcast_id, storage_path, mime_type, byte_size,
                                             sort_order)
values ('d0000000-0000-4000-8000-0000000c4101', 'd0000000-0000-4000-8000-0000000c4001',
        'broadcasts/1765000000000007.png', 'image/png', 1, 0)
on conflict do nothing;

insert into public.platform_broadcast_deliveries (id, broadcast_id, association_id, created_at)
values
  ('d0000000-0000-4000-8000-0000000c4201', 'd0000000-0000-4000-8000-0000000c4001',
   'd0000000-0000-4000-8000-000000000001', now() - interval '2 days 6 hours'),
  ('d0000000-0000-4000-8000-0000000c4202', 'd0000000-0000-4000-8000-0000000c4001',
   'd0000000-0000-4000-8000-000000000002', now() - interval '2 days 6 hours'),
  ('d0000000-0000-4000-8000-0000000c4203', 'd0000000-0000-4000-8000-0000000c4002',
   'd0000000-0000-4000-8000-000000000001', now() - interval '12 days'),
  ('d0000000-0000-4000-8000-0000000c4204', 'd0000000-0000-4000-8000-0000000c4002',
   'd0000000-0000-4000-8000-000000000002', now() - interval '12 days')
on conflict do nothing;

insert into public.platform_broadcast_shares (id, delivery_id, user_id, body, created_at)
values ('d0000000-0000-4000-8000-0000000c4301', 'd0000000-0000-4000-8000-0000000c4201',
        'd0000000-0000-4000-8000-000000000103', 'Worth a read before the fair.',
        now() - interval '1 day 20 hours')
on conflict do nothing;

insert into public.platform_broadcast_reactions (delivery_id, user_id)
values ('d0000000-0000-4000-8000-0000000c4201', 'd0000000-0000-4000-8000-000000000101'),
       ('d0000000-0000-4000-8000-0000000c4201', 'd0000000-0000-4000-8000-000000000104')
on conflict do nothing;

insert into public.platform_broadcast_comments (id, delivery_id, author_user_id, body, created_at)
values ('d0000000-0000-4000-8000-0000000c4401', 'd0000000-0000-4000-8000-0000000c4201',
        'd0000000-0000-4000-8000-000000000106', 'Threads are a great addition.',
        now() - interval '2 days')
on conflict do nothing;
