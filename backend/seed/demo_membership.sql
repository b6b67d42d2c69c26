-- Join requests and more listed associations for the discovery and review roads.
-- Idempotent: every row has a fixed id and is only created when missing.
--
--   Harbourview (demo association): four pending requests of several ages (one with a
--   message, one imported from a CSV file) and one approved request.
--   Northfield (second association): one pending request.
--   Ten more active associations of varied types and countries; Lakeside Chess Club is closed
--   for registration. Riverside Runners is at its plan's member limit (2 of 2), with
--     full-admin@demo.kelmar.test  association administrator (the demo password)
--     runner@demo.kelmar.test      member

insert into public.associations (id, name, type, slug, establishment_date, email, website, state,
                                 country, currency, description, open_for_registration, status,
                                 dues_frequency, timezone)
values
  ('d0000000-0000-4000-8000-000000000003', 'Lagos Tech Professionals', 'Technology Association',
   'lagos-tech-professionals', '2016-03-01T00:00:00Z', 'hello@lagostech.example', null, 'Lagos',
   'Nigeria', 'NGN', null, true, 'active', 'monthly', 'Africa/Lagos'),
  ('d0000000-0000-4000-8000-000000000004', 'Grace Fellowship Church', 'Church',
   'grace-fellowship-church', '1985-06-01T00:00:00Z', null, null, 'Accra', 'Ghana', 'GHS',
   'A welcoming congregation with weekly services and community outreach.', true, 'active',
   'monthly', 'Africa/Accra'),
  ('d0000000-0000-4000-8000-000000000005', 'Riverside Runners', 'Sports Club',
   'riverside-runners', null, null, null, 'Ontario', 'Canada', 'CAD', null, true, 'active',
   'yearly', 'America/Toronto'),
  ('d0000000-0000-4000-8000-000000000006', 'Lakeside Chess Club', 'Sports Club',
   'lakeside-chess-club', '2003-09-01T00:00:00Z', null, null, null, 'Germany', 'EUR',
   'Weekly games, lessons for beginners and a yearly open tournament.', false, 'active',
   'yearly', 'Europe/Berlin'),
  ('d0000000-0000-4000-8000-000000000007', 'Green Valley Conservation Trust',
   'Environmental Organization', 'green-valley-conservation-trust', '2010-04-22T00:00:00Z', null,
   'https://greenvalley.example.org', 'Nairobi', 'Kenya', 'KES', null, true, 'active', 'yearly',
   'Africa/Nairobi'),
  ('d0000000-0000-4000-8000-000000000008', 'Mumbai Traders Guild', 'Business Network',
   'mumbai-traders-guild', '1999-01-15T00:00:00Z', null, null, 'Maharashtra', 'India', 'INR', null,
   true, 'active', 'monthly', 'Asia/Kolkata'),
  ('d0000000-0000-4000-8000-000000000009', 'Andean Cultural Circle', 'Cultural Society',
   'andean-cultural-circle', null, null, null, 'Cusco', 'Peru', 'PEN', null, true, 'active',
   'monthly', 'America/Lima'),
  ('d0000000-0000-4000-8000-00000000000a', 'Metro Nurses Union', 'Trade Union',
   'metro-nurses-union', '1977-05-01T00:00:00Z', null, null, 'Victoria', 'Australia', 'AUD', null,
   true, 'active', 'monthly', 'Australia/Melbourne'),
  ('d0000000-0000-4000-8000-00000000000b', 'Hope Bridge Foundation', 'NGO', 'hope-bridge-foundation',
   '2014-11-01T00:00:00Z', null, null, null, 'Uganda', 'UGX', null, true, 'active', 'monthly',
   'Africa/Kampala'),
  ('d0000000-0000-4000-8000-00000000000c', 'Northern Teachers Network', 'Educational Association',
   'northern-teachers-network', '2008-02-01T00:00:00Z', null, null, 'Lapland', 'Finland', 'EUR',
   null, true, 'active', 'yearly', 'Europe/Helsinki')
on conflict do nothing;

insert into public.subscriptions (id, association_id, plan_id, status, billing_interval,
                                  payment_provider, current_period_starts_at, member_limit)
select s.id, s.association_id, p.id, 'active', 'monthly', 'Kelmar', now(), s.member_limit
from (values
        ('d0000000-0000-4000-8000-000000000a05'::uuid,
         'd0000000-0000-4000-8000-000000000005'::uuid, 2)
     ) as s(id, association_id, member_limit)
cross join public.plans p
where p.name = 'free'
on conflict do nothing;

do $$
declare
  pw text := current_setting('kelmar.demo_password');
  u record;
begin
  for u in
    select * from (values
      ('d0000000-0000-4000-8000-000000000501'::uuid, 'full-admin@demo.kelmar.test', 'Rosa', 'Martin',
       'assoc_admin'),
      ('d0000000-0000-4000-8000-000000000502'::uuid, 'runner@demo.kelmar.test', 'Kofi', 'Mensah',
       'member')
    ) as t(id, email, first_name, last_name, role_slug)
  loop
    continue when exists (select 1 from auth.users a where a.id = u.id or lower(a.email) = u.email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (u.id, u.email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
            jsonb_build_object('first_name', u.first_name, 'last_name', u.last_name));
    insert into public.users (id, association_id, first_name, last_name, email, role_slug,
                              is_active, status, is_email_verified, survey_completed)
    values (u.id, 'd0000000-0000-4000-8000-000000000005', u.first_name, u.last_name, u.email,
            u.role_slug, true, 'active', true, true)
    on conflict (id) do update
      set association_id = excluded.association_id, role_slug = excluded.role_slug,
          first_name = excluded.first_name, last_name = excluded.last_name,
          is_active = true, status = 'active', survey_completed = true;
  end loop;
end
$$;

insert into public.association_join_requests (id, association_id, first_name, last_name, email,
                                              phone, message, status, created_at, reviewed_by,
                                              reviewed_at)
values
  ('d0000000-0000-4000-8000-000000000c01', 'd0000000-0000-4000-8000-000000000001', 'Lena', 'Fischer',
   'lena.fischer@applicant.kelmar.test', '+1 415 555 0141',
   'We moved to Harbourview last spring and would love to help with the summer fair.', 'pending',
   now() - interval '35 minutes', null, null),
  ('d0000000-0000-4000-8000-000000000c02', 'd0000000-0000-4000-8000-000000000001', 'Samuel', 'Owusu',
   'samuel.owusu@applicant.kelmar.test', null, null, 'pending', now() - interval '5 hours', null,
   null),
  ('d0000000-0000-4000-8000-000000000c03', 'd0000000-0000-4000-8000-000000000001', 'Hana', 'Sato',
   'hana.sato@applicant.kelmar.test', '+1 415 555 0143', 'Imported via CSV by Sara Lindqvist (Secretary)',
   'pending', now() - interval '3 days', null, null),
  ('d0000000-0000-4000-8000-000000000c04', 'd0000000-0000-4000-8000-000000000001', 'Diego', 'Alvarez',
   'diego.alvarez@applicant.kelmar.test', null, null, 'pending', now() - interval '12 days', null,
   null),
  ('d0000000-0000-4000-8000-000000000c05', 'd0000000-0000-4000-8000-000000000001', 'Amara', 'Nwosu',
   'amara.nwosu@applicant.kelmar.test', null, null, 'approved', now() - interval '20 days',
   'd0000000-0000-4000-8000-000000000101', now() - interval '19 days'),
  ('d0000000-0000-4000-8000-000000000c06', 'd0000000-0000-4000-8000-000000000002', 'Tom', 'Hughes',
   'tom.hughes@applicant.kelmar.test', null, 'Class of 2009.', 'pending',
   now() - interval '2 days', null, null),
  ('d0000000-0000-4000-8000-000000000c07', 'd0000000-0000-4000-8000-000000000005', 'Ines', 'Costa',
   'ines.costa@applicant.kelmar.test', null, null, 'pending', now() - interval '1 day', null, null)
on conflict do nothing;

-- The member directory of Harbourview: 38 more members of several roles, six of them inactive
-- and some never seen, so that the directory pages, filters and sorts and the bulk actions have
-- something to show while the association stays under its Free plan's 50 active members.
do $$
declare
  pw text := current_setting('kelmar.demo_password');
  hash text := extensions.crypt(pw, extensions.gen_salt('bf', 8));
  firsts text[] := array['Aisha', 'Bruno', 'Chloe', 'Dmitri', 'Esther', 'Farid', 'Greta',
    'Hugo', 'Imani', 'Jonas', 'Kemi', 'Luca', 'Maya', 'Nikhil', 'Olga', 'Pedro', 'Quinn',
    'Rosa', 'Sipho', 'Talia', 'Umar', 'Vera', 'Wanjiru', 'Xavier', 'Yara', 'Zane', 'Amelie',
    'Bilal', 'Carmen', 'Dario', 'Elif', 'Felix', 'Gloria', 'Hamid', 'Ingrid', 'Jamal', 'Keiko',
    'Liam'];
  lasts text[] := array['Bello', 'Costa', 'Dubois', 'Ivanov', 'Mensah', 'Haddad', 'Berg',
    'Martin', 'Njoroge', 'Weber', 'Adeyemi', 'Romano', 'Patel', 'Rao', 'Sokolova', 'Silva',
    'Taylor', 'Garcia', 'Dlamini', 'Cohen', 'Farouk', 'Novak', 'Kamau', 'Lefevre', 'Haddad',
    'Mills', 'Laurent', 'Khan', 'Ortiz', 'Rossi', 'Yilmaz', 'Braun', 'Moreno', 'Karimi', 'Olsen',
    'Price', 'Tanaka', 'O''Brien'];
  cities text[] := array['San Francisco', 'Oakland', 'Berkeley', null, 'San Jose', 'Daly City'];
  roles text[] := array['member', 'member', 'member', 'member', 'president', 'chairperson',
    'vice_chairperson', 'assistant_secretary', 'financial_secretary', 'public_relations_officer'];
  i int;
  v_id uuid;
  v_email text;
begin
  for i in 1 .. 38 loop
    v_id := ('d0000000-0000-4000-8000-0000000010' || lpad(to_hex(i), 2, '0'))::uuid;
    v_email := lower(firsts[i]) || '.' || lower(replace(lasts[i], '''', '')) || '@members.kelmar.test';
    continue when exists (select 1 from auth.users a where a.id = v_id or lower(a.email) = v_email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (v_id, v_email, hash, now(),
            jsonb_build_object('first_name', firsts[i], 'last_name', lasts[i]));
    insert into public.users (id, association_id, first_name, last_name, email, phone, city,
                              country, country_code, role_slug, is_active, status,
                              is_email_verified, last_seen, created_at)
    values (v_id, 'd0000000-0000-4000-8000-000000000001', firsts[i], lasts[i], v_email,
            '+1 415 555 ' || lpad((200 + i)::text, 4, '0'),
            cities[1 + i % array_length(cities, 1)],
            case when i % 6 = 3 then null else 'United States' end,
            case when i % 6 = 3 then null else 'US' end,
            case when i <= 4 then 'member' else roles[1 + i % array_length(roles, 1)] end,
            i % 7 <> 0, case when i % 7 = 0 then 'inactive' else 'active' end, true,
            case when i % 5 = 0 then null else now() - make_interval(hours => i * 7) end,
            now() - make_interval(days => 400 - i * 9))
    on conflict (id) do nothing;
  end loop;
end
$$;

-- The Free plan's member limit applies to Harbourview, so that a reactivation at the limit is
-- refused.
update public.subscriptions set member_limit = 50
 where id = 'd0000000-0000-4000-8000-000000000a01' and member_limit is null;

-- Thirty entries of Harbourview's activity log over the last weeks; the newest member's joining
-- has been announced.
insert into public.activity_logs (id, association_id, user_id, user_name, action, entity_type,
                                  entity_id, entity_name, description, metadata, icon_type,
                                  severity, created_at)
select ('d0000000-0000-4000-8000-0000000020' || lpad(to_hex(g), 2, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001',
       case when g % 3 = 0 then 'd0000000-0000-4000-8000-000000000103'::uuid
            else 'd0000000-0000-4000-8000-000000000101'::uuid end,
       case when g % 3 = 0 then 'Sara Lindqvist' else 'Ada Okafor' end,
       (array['join', 'update', 'create', 'upload', 'payment', 'approve'])[1 + g % 6],
       (array['member', 'member', 'meeting', 'document', 'payment', 'member'])[1 + g % 6],
       null, null,
       (array['A new member joined the association', 'Updated a member''s profile',
              'Scheduled the monthly neighbourhood meeting', 'Uploaded the spring newsletter',
              'Recorded a dues payment', 'Approved a join request'])[1 + g % 6]
         || ' (' || g || ')',
       '{}'::jsonb,
       (array['member_join', 'member_update', 'meeting', 'document', 'payment',
              'request_approve'])[1 + g % 6],
       (array['success', 'info', 'info', 'info', 'success', 'success'])[1 + g % 6],
       now() - make_interval(hours => g * g * 2)
from generate_series(1, 30) g
on conflict do nothing;

insert into public.announcements (id, association_id, user_id, user_name, action, entity_type,
                                  entity_id, description, metadata, icon_type, severity,
                                  created_at)
select 'd0000000-0000-4000-8000-000000002101', l.association_id, l.user_id, l.user_name, l.action,
       l.entity_type, l.id::text, l.description, l.metadata, l.icon_type, l.severity,
       l.created_at + interval '10 minutes'
from public.activity_logs l where l.id = 'd0000000-0000-4000-8000-000000002006'
on conflict do nothing;
